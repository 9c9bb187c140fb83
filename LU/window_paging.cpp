// Paging through the address file in the order of key 1. Between keys the
// record manager's position stands on the record in row 1 of the page; every
// move walks it one record at a time with Get Next and Get Previous, so a page
// move costs the same on a file of any size. Only a typed character searches
// by key.
#include <algorithm>

#include "LU/window.h"

namespace lu {
namespace {

const std::string kBlankKey(kKeyLength, ' ');

std::string Field(const std::array<char, kShippingAddressLength>& record, const RecordField& field) {
  return std::string(record.data() + field.offset, static_cast<std::size_t>(field.width));
}

}  // namespace

void LookupWindow::SelectRow(int row) {
  // The clamp matters only when another process changed the file under the
  // window; the row then still names a line that is shown.
  state_.SelectedRow = std::clamp(row, 1, std::max(state_.PageRows, 1));
}

// Fills the page from the current record, the one last delivered into the
// record buffer, or from the file's first record at the start and on Home, and
// leaves the position on row 1 again.
void LookupWindow::LoadPage(bool fromFirst) {
  WindowState& s = state_;
  s.ListPage = {};
  s.PageRows = 0;
  // The start is told by the caller, not by a blank search key: the key buffer
  // is blank also after reading a record whose abbreviated name is blank, and
  // taking that for the start would send every page move among such records
  // back to the first page.
  if (fromFirst && !Read(rm::kGetFirst)) {
    // No records: eight blank lines, and no current record to move from.
    s.PageEndsFile = true;
    return;
  }
  auto take = [&s](int row) {
    s.ListPage[row] = {Field(s.RecordBuffer, kCustNo), Field(s.RecordBuffer, kName),
                       Field(s.RecordBuffer, kAbbrevName)};
  };
  take(0);
  int filled = 1;
  while (filled < kListRows && Read(rm::kGetNext)) take(filled++);
  // A Get Next at end of file leaves the position on the last record, which
  // is the last filled row.
  s.PageRows = filled;
  s.PageEndsFile = filled < kListRows;
  SkipRecords(rm::kGetPrevious, filled - 1);
}

bool LookupWindow::GoHome() {
  state_.SearchKey = kBlankKey;
  LoadPage(true);
  SelectRow(1);
  return state_.PageRows > 0;
}

bool LookupWindow::GoEnd() {
  if (!Read(rm::kGetLast)) return false;
  SkipRecords(rm::kGetPrevious, kListRows - 1);
  LoadPage(false);
  state_.PageEndsFile = true;
  SelectRow(state_.PageRows);
  return true;
}

bool LookupWindow::MoveBackPage(int& steppedBack) {
  // A Get Previous at end of file leaves the position on row 1.
  if (!Read(rm::kGetPrevious)) return false;
  Read(rm::kGetNext);
  steppedBack = SkipRecords(rm::kGetPrevious, kListRows);
  // Either the eight records before the old row 1, or the file's first eight;
  // the record just above the old row 1 is in row `steppedBack`.
  LoadPage(false);
  return true;
}

bool LookupWindow::MoveForwardPage() {
  const int over = SkipRecords(rm::kGetNext, state_.PageRows - 1);
  if (!Read(rm::kGetNext)) {
    SkipRecords(rm::kGetPrevious, over);
    return false;
  }
  // The look-ahead stands on the record after the old last row. The position
  // still walks back to row 1, the record the window knows it stood on, and
  // forward over the page onto that record (eight records each way for a full
  // page), so the new page is always reached from the old one's first row.
  SkipRecords(rm::kGetPrevious, over + 1);
  SkipRecords(rm::kGetNext, over + 1);
  LoadPage(false);
  return true;
}

bool LookupWindow::Search(char upperCaseKey) {
  // A search that finds nothing leaves the record manager's position, and so
  // the page, where they were.
  state_.SearchKey = std::string(1, upperCaseKey) + std::string(kKeyLength - 1, ' ');
  if (!Read(rm::kGetGreaterOrEqual)) return false;
  LoadPage(false);
  SelectRow(1);
  return true;
}

}  // namespace lu

#include "platform/recordmanager/postgres/pg_read_ahead.h"

#include <algorithm>

#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

// A page of rows read ahead: the first of a scan as big as a list on the
// screen and a little more, then growing, never holding more than this.
constexpr std::size_t kFirstRows = 32;
constexpr std::size_t kMostRows = 1024;
constexpr std::size_t kMostBytes = 1 << 20;

}  // namespace

std::size_t ReadAhead::Most() const {
  return std::max<std::size_t>(2, std::min(kMostRows, kMostBytes / static_cast<std::size_t>(definition_.recordLength)));
}

void ReadAhead::EndReads() {
  scanEnd_.known = !rows_.empty() && last_ < rows_.size();
  if (scanEnd_.known) {
    const StoredRecord& at = rows_[last_];
    scanEnd_.key = key_;
    scanEnd_.way = grew_;
    scanEnd_.value.assign(KeyValue(definition_, key_, at.data));
    scanEnd_.order = at.order[static_cast<std::size_t>(key_)];
    scanEnd_.asked = asked_;
  }
  Drop();
}

std::size_t ReadAhead::FindRow(int key, std::string_view value, std::int64_t order) const {
  const std::size_t k = static_cast<std::size_t>(key);
  const auto at = [&](std::size_t i) {
    return KeyValue(definition_, key, rows_[i].data) == value && rows_[i].order[k] == order;
  };
  // A scan asks from the row it was served last, or one beside it.
  for (std::size_t i : {last_, last_ + 1, last_ - 1})
    if (i < rows_.size() && at(i)) return i;
  // Else the rows are in key order: keys compare as unsigned bytes, as
  // string_view compares them, then by insertion sequence.
  std::size_t low = 0, high = rows_.size();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    const int c = KeyValue(definition_, key, rows_[mid].data).compare(value);
    if (c < 0 || (c == 0 && rows_[mid].order[k] < order)) low = mid + 1;
    else high = mid;
  }
  return low < rows_.size() && at(low) ? low : std::string::npos;
}

int ReadAhead::Start(int key, Seek how, const ReadPage& read, StoredRecord& out) {
  rows_.clear();
  const std::size_t asked = std::min(kFirstRows, Most());
  std::vector<StoredRecord> page;
  if (int st = read(key, how, {}, 0, asked, page); st != kOk) return st;
  if (page.empty()) return kEndOfFile;
  // Held in ascending order, whichever way the seek read.
  const bool descending = how == Seek::kLast;
  if (descending) std::reverse(page.begin(), page.end());
  rows_.assign(std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
  key_ = key;
  grew_ = descending ? Seek::kBefore : Seek::kAfter;
  asked_ = asked;
  last_ = descending ? rows_.size() - 1 : 0;
  out = rows_[last_];
  return kOk;
}

int ReadAhead::Next(int key, Seek how, std::string_view value, std::int64_t order, const ReadPage& read,
                    StoredRecord& out) {
  const bool forward = how == Seek::kAfter;
  if (key_ != key) rows_.clear();
  // The first page of these reads, on from where the last reads' scan
  // ended: as big as that scan's next page would have been.
  const bool scanGoesOn = rows_.empty() && scanEnd_.known && scanEnd_.key == key && scanEnd_.way == how &&
                          scanEnd_.value == value && scanEnd_.order == order;
  if (rows_.empty()) {
    grew_ = how;
    asked_ = scanGoesOn ? scanEnd_.asked : 0;
  }
  scanEnd_.known = false;
  key_ = key;
  std::size_t i = FindRow(key, value, order);
  const bool found = i != std::string::npos;
  if (found && (forward ? i + 1 < rows_.size() : i > 0)) {
    last_ = forward ? i + 1 : i - 1;
    out = rows_[last_];
    return kOk;
  }
  // A new page, from the place on: joined to the rows when they end at the
  // place, and then twice as big as the last one read the same way, up to a
  // bound on what is held; a list's first page is small.
  const std::size_t most = Most();
  const bool goesOn = (found && grew_ == how) || scanGoesOn;
  const std::size_t asked = goesOn ? std::min(asked_ * 2, most) : std::min(kFirstRows, most);
  std::vector<StoredRecord> page;
  if (int st = read(key, how, value, order, asked, page); st != kOk) {
    rows_.clear();
    return st;
  }
  const std::size_t k = static_cast<std::size_t>(key);
  // The place's own record leads the page when it is still there.
  const bool anchored = !page.empty() && KeyValue(definition_, key, page[0].data) == value && page[0].order[k] == order;
  if (!found) {
    rows_.clear();
    if (anchored) rows_.push_back(std::move(page[0]));
  }
  grew_ = how;
  asked_ = asked;
  const std::size_t skip = anchored ? 1 : 0;
  if (page.size() <= skip) return kEndOfFile;
  for (std::size_t r = skip; r < page.size(); ++r) {
    if (forward) rows_.push_back(std::move(page[r]));
    else rows_.push_front(std::move(page[r]));
  }
  // What lies far behind the scan goes first when too much is held.
  while (rows_.size() > 2 * most) {
    if (forward) rows_.pop_front();
    else rows_.pop_back();
  }
  last_ = forward ? rows_.size() - (page.size() - skip) : page.size() - skip - 1;
  out = rows_[last_];
  return kOk;
}

}  // namespace rm::pg

#include "tools/rmutil/check_report.h"

#include <cstdio>

#include "platform/safetext/safe_text.h"
#include "tools/rmutil/csv_writer.h"
#include "tools/rmutil/terminal_text.h"

namespace rmutil {
namespace {

std::string Counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

CheckReport::CheckReport(const std::string& file, bool csv) : out_(file), csv_(csv) {
  if (csv_) WriteCsvRow(out_, {"CustNo", "Field", "Problem"});
}

void CheckReport::Add(std::string_view custNo, const Finding& finding) {
  ++findings_;
  // A finding may quote what the file holds (a value, a name the file
  // gives): shown safe, it cannot act on the terminal or forge a line.
  // A CSV of findings is text for people too, in the terminal's characters.
  const std::string field = ForTerminal(safetext::SafeText(finding.field)),
                    problem = ForTerminal(safetext::SafeText(finding.problem)), shownCustNo = ForTerminal(Printable(custNo));
  if (csv_) {
    row_ = {shownCustNo, field, problem};
    WriteCsvRow(out_, row_);
    return;
  }
  if (!custNo.empty()) out_.Write("[" + shownCustNo + "] ");
  out_.Write(field + ": " + problem + "\n");
}

void CheckReport::Finish(long records) {
  const std::string summary = Counted(records, "record", "records") + " checked, " +
                              (findings_ == 0 ? std::string("nothing found") : Counted(findings_, "finding", "findings"));
  if (csv_)
    std::fprintf(stderr, "%s\n", summary.c_str());
  else
    out_.Write(summary + "\n");
  out_.Finish();
}

}  // namespace rmutil

#include "tools/rmutil/check_report.h"

#include <cstdio>

#include "tools/rmutil/csv_writer.h"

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
  if (csv_) {
    row_ = {Printable(custNo), finding.field, finding.problem};
    WriteCsvRow(out_, row_);
    return;
  }
  if (!custNo.empty()) out_.Write("[" + Printable(custNo) + "] ");
  out_.Write(finding.field + ": " + finding.problem + "\n");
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

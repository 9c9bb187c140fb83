// What the audit writes. As text: one line per finding, the customer number
// in brackets as the form shows it, the field and the problem,
//   [    42] Zip: ZIP Code not on file: "99999" (prefix 999 has zone 0)
// and last a summary line. As CSV (--csv): the header CustNo,Field,Problem
// and one row per finding, through the export's CSV writer; the summary line
// then goes to standard error, so that standard output stays CSV.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/rmutil/check_rules.h"
#include "tools/rmutil/output.h"

namespace rmutil {

class CheckReport {
 public:
  CheckReport(const std::string& file, bool csv);

  // A finding of the record `custNo` (six characters), or of the whole file
  // when `custNo` is empty.
  void Add(std::string_view custNo, const Finding& finding);

  // The summary line; throws Failure when the output could not be written.
  void Finish(long records);

  long Findings() const { return findings_; }

 private:
  Output out_;
  bool csv_;
  long findings_ = 0;
  std::vector<std::string> row_;
};

}  // namespace rmutil

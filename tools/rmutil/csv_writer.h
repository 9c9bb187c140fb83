// CSV rows written by RFC 4180 through libcsv, with CRLF line ends.
#pragma once

#include <string>
#include <vector>

#include "tools/rmutil/output.h"

namespace rmutil {

// A field is quoted only when it must be: when it holds a comma, a quote or
// a line break, or begins with a blank (which other readers would strip).
void WriteCsvRow(Output& out, const std::vector<std::string>& fields);

}  // namespace rmutil

#include "tools/rmutil/csv_writer.h"

#include <csv.h>

namespace rmutil {

void WriteCsvRow(Output& out, const std::vector<std::string>& fields) {
  std::string quoted;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.Write(",");
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos && !f.starts_with(' ')) {
      out.Write(f);
      continue;
    }
    // Quotes around, each quote inside doubled: at most twice the size + 2.
    quoted.resize(2 * f.size() + 2);
    quoted.resize(csv_write(quoted.data(), quoted.size(), f.data(), f.size()));
    out.Write(quoted);
  }
  out.Write("\r\n");
}

}  // namespace rmutil

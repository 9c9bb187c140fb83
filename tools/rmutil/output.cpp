#include "tools/rmutil/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/rmutil/failure.h"

namespace rmutil {

Output::Output(std::string file) : file_(std::move(file)) {
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void Output::Write(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void Output::Finish() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw Failure(file_ + ": cannot write standard output: " + std::strerror(errno));
}

}  // namespace rmutil

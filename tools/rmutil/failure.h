// A command that cannot be done: one line for standard error, exit status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace rmutil {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Wrong use of the command line: the problem, then the usage; exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "<what failed>: <status meaning> (status N)".
std::string StatusText(int status);

}  // namespace rmutil

// A command that cannot be done: one line for standard error, exit status 1.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rmutil {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command that failed for several reasons at once (import-csv's faulty
// lines): a line on standard error for each, exit status 1. what() is the
// first.
struct Failures : Failure {
  explicit Failures(std::vector<std::string> all) : Failure(all.at(0)), lines(std::move(all)) {}
  std::vector<std::string> lines;
};

// Wrong use of the command line: one line saying what is wrong, then a hint
// to the help (command_help.h); exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An argument as messages quote it: 'x'.
inline std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// "<status meaning> (status N)", to follow "<what failed>: ". A refused
// connection to a server (2, 46) also gets the store's reason (`refusal`,
// from LastRefusal): a refused certificate, a wrong host name and a server
// out of connection slots all return 2, and only the reason tells them apart.
std::string StatusText(int status, const std::string& file = {}, std::string_view refusal = {});

}  // namespace rmutil

// A command that cannot be done: one line for standard error, exit status 1.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace rmutil {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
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

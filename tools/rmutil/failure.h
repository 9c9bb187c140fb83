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

// "<status meaning> (status N)", after "<what failed>: ". For a keyed file
// on a server that answered as a refused connection does (2, 46), with the
// store's words for the refusal (the record manager's LastRefusal, or a tool
// verb's): a certificate refused, a wrong host name or a server out of
// connection slots all answer 2, and only the words tell them apart.
std::string StatusText(int status, const std::string& file = {}, std::string_view refusal = {});

}  // namespace rmutil

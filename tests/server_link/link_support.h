// What the tests of the link share: the private server a ctest fixture
// started, and rmutil run as a user runs it.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace linktest {

// The folder of the server that the fixture started, from the environment
// variable `variable`; throws when it is not set (run the test through ctest).
std::string ServerDir(const char* variable);
// The TCP port that server listens on (DIR/port).
std::string Port(const std::string& dir);
// A name reaching the server whose socket lies in `dir` on `port` as its
// superuser, for the test's own setup.
std::string SocketUri(const std::string& dir, const std::string& port);

using ::RunResult;

// rmutil with `args`, its output and error caught in files of `scratch`.
RunResult Rmutil(const std::vector<std::string>& args, const std::string& scratch);

// The lines of `text`, the last without its newline.
std::vector<std::string> Lines(const std::string& text);

}  // namespace linktest

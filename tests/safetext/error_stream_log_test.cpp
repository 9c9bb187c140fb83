// What a library writes on standard error while NA's screen is up goes to
// the system log, never to the terminal: libpq's warning of a password file
// that others may read, here as it writes it, with a hostile file name.
#include "platform/systemlog/error_stream_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/unsafe_text.h"

namespace {

// Standard error pointed at a pipe of the test's for its life, so that
// what reaches the "terminal" can be read.
class TerminalStandIn {
 public:
  TerminalStandIn() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_ = ends[0];
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
  }
  // What reached it, once standard error is back.
  std::string Restore() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(read_);
    return got;
  }

 private:
  int read_ = -1, saved_ = -1;
};

TEST(ErrorStreamToLog, WhatALibraryWritesGoesToTheLogSafeAndNotToTheTerminal) {
  systemlog::KeptLog log;
  TerminalStandIn terminal;
  {
    systemlog::ErrorStreamToLog toLog(log);
    std::fprintf(stderr,
                 "WARNING: password file \"/home/x/\x1B]0;owned\x07.pgpass\" has group or world access; "
                 "permissions should be u=rw (0600) or less\n");
    std::fputs("a line without its end", stderr);
  }
  std::fputs("NA: its own words\n", stderr);
  EXPECT_EQ(terminal.Restore(), "NA: its own words\n");
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0],
            "standard error: WARNING: password file \"/home/x/\\x1B]0;owned\\x07.pgpass\" has group or world access; "
            "permissions should be u=rw (0600) or less");
  EXPECT_EQ(log.Lines()[1], "standard error: a line without its end");
  for (const std::string& line : log.Lines()) EXPECT_EQ(UnsafeIn(line), "") << line;
}

// A line with no end is logged in pieces: what is held stays bounded.
TEST(ErrorStreamToLog, AnEndlessLineIsLoggedInBoundedPieces) {
  systemlog::KeptLog log;
  TerminalStandIn terminal;
  const std::string endless(10 * systemlog::ErrorStreamToLog::kLongestEntry + 5, 'x');
  {
    systemlog::ErrorStreamToLog toLog(log);
    std::fputs(endless.c_str(), stderr);
  }
  EXPECT_EQ(terminal.Restore(), "");
  ASSERT_EQ(log.Lines().size(), 11u);
  std::string joined;
  for (const std::string& line : log.Lines()) {
    EXPECT_LE(line.size(), systemlog::ErrorStreamToLog::kLongestEntry + 16);
    joined += line.substr(std::string("standard error: ").size());
  }
  EXPECT_EQ(joined, endless);
}

}  // namespace

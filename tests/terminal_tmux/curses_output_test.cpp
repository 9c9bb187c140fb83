// What curses hands the terminal: the first screen goes in one write, so that a
// terminal shows it whole rather than line by line; a terminal that cannot show
// it gets nothing. The output is a packet socket, which keeps each write a
// message of its own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/curses_terminal.h"
#include "platform/terminal/text_screen.h"

namespace term {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The messages waiting on `fd`, each one write of the other side.
std::vector<std::string> Writes(int fd) {
  std::vector<std::string> writes;
  char buffer[65536];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) writes.emplace_back(buffer, n);
  return writes;
}

TEST(CursesOutput, FirstScreenGoesInOneWrite) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  // Not a terminal: curses takes its size from the environment.
  ScopedEnv lines("LINES", "25"), columns("COLUMNS", "80");
  std::FILE* out = fdopen(fds[0], "w");
  std::FILE* in = std::fopen("/dev/null", "r");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(in, nullptr);

  // Text on every row, each row its own.
  TextScreen screen;
  screen.Fill({' ', 0x07});
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    const std::string text = "row " + std::to_string(r) + " of the first screen";
    for (std::size_t i = 0; i < text.size(); ++i)
      screen.Put(r, 1 + static_cast<int>(i), {static_cast<std::uint8_t>(text[i]), 0x07});
  }
  {
    CursesTerminal terminal(screen, out, in, "xterm-256color");
    Writes(fds[1]);  // curses' own start
    terminal.ReadKey(false);
    const std::vector<std::string> writes = Writes(fds[1]);
    const auto holding = [&](const std::string& text) {
      for (std::size_t i = 0; i < writes.size(); ++i)
        if (writes[i].find(text) != std::string::npos) return static_cast<int>(i);
      return -1;
    };
    const int first = holding("row 1 of");
    const int last = holding("row 25 of");
    ASSERT_GE(first, 0);
    EXPECT_EQ(first, last) << writes.size() << " writes for the first screen";
  }
  std::fclose(out);
  std::fclose(in);
  close(fds[1]);
}

// A terminal on which no screen can be shown is refused before curses takes it
// over: not a byte reaches it, not even the carriage return with which ending
// curses sends the cursor home.
TEST(CursesOutput, ARefusedTerminalGetsNoBytes) {
  struct Case {
    const char* type;
    const char* message;
  };
  for (const Case c : {Case{"dumb", "the terminal cannot place its cursor"},
                       Case{"no-such-terminal", "cannot use the terminal of type 'no-such-terminal'"}}) {
    SCOPED_TRACE(c.type);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    std::FILE* out = fdopen(fds[0], "w");
    std::FILE* in = std::fopen("/dev/null", "r");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    TextScreen screen;
    try {
      CursesTerminal terminal(screen, out, in, c.type);
      ADD_FAILURE() << "the terminal was taken";
    } catch (const TerminalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    std::fflush(out);
    EXPECT_EQ(Writes(fds[1]), std::vector<std::string>{});
    std::fclose(out);
    std::fclose(in);
    close(fds[1]);
  }
}

}  // namespace
}  // namespace term

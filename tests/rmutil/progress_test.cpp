// rmutil's progress line as an administrator sees it: standard error on a
// pseudo-terminal, and on a file or pipe where nothing of it may appear.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using rmtest::ReadBytes;

struct Terminal {
  pid_t pid = -1;
  int master = -1;
  std::string screen;  // every byte the terminal received

  // Reads what comes until `text` has come or the terminal is closed.
  bool ReadUntil(const std::string& text) {
    char buffer[4096];
    while (text.empty() || screen.find(text) == std::string::npos) {
      pollfd ready{master, POLLIN, 0};
      if (::poll(&ready, 1, 30000) <= 0) return false;
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return text.empty();  // EIO: the last holder of the terminal ended
      screen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  int Wait() {
    ReadUntil("");
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
};

// Starts rmutil with standard error (and the controlling terminal) on a
// pseudo-terminal `columns` wide; standard output to the file `out` (to the
// terminal when empty), standard input from the descriptor `in` (when not -1).
Terminal StartOnTerminal(const std::vector<std::string>& args, const std::string& out, int in, unsigned short columns,
                         const char* delay = "0") {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = columns;
  Terminal t;
  t.pid = ::forkpty(&t.master, nullptr, nullptr, &size);
  if (t.pid == 0) {
    if (!out.empty()) ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    if (delay != nullptr) ::setenv("RMUTIL_PROGRESS_DELAY", delay, 1);
    ::setenv("TERM", "xterm", 1);
    std::vector<char*> argv = {const_cast<char*>("rmutil")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(RMUTIL_PATH, argv.data());
    ::_exit(127);
  }
  return t;
}

struct Plain {
  int exit;
  std::string out, err;
};

// The same without a terminal: standard error to a file.
Plain RunPlain(const rmtest::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "RMUTIL_PROGRESS_DELAY=0 " + std::string(RMUTIL_PATH);
  for (const auto& a : args) command += " '" + a + "'";
  command += " > '" + dir.File("plain.out") + "' 2> '" + dir.File("plain.err") + "' < /dev/null";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(dir.File("plain.out")),
          ReadBytes(dir.File("plain.err"))};
}

std::string Rows(int from, int to) {
  std::string rows;
  for (int i = from; i <= to; ++i)
    rows += std::to_string(i) + ",NAME " + std::to_string(i) + ",AB,1 MAIN ST,,SPRINGFIELD,IL,62701,1\r\n";
  return rows;
}

const std::string kHeader = "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n";

// The pieces of the screen between carriage returns and line ends, without
// the erase to the end of the line: what stands on the line each time.
std::vector<std::string> Lines(const std::string& screen) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen.compare(i, 3, "\x1b[K") == 0) {
      i += 2;
    } else if (screen[i] == '\r' || screen[i] == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += screen[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST(RmutilProgress, ATerminalSeesOneLineInPlaceNeverWiderThanItThenTheTotal) {
  rmtest::TempDir dir;
  const std::string csv = dir.File("in.csv");
  std::ofstream(csv, std::ios::binary) << kHeader + Rows(1, 3000);
  for (const unsigned short columns : {static_cast<unsigned short>(80), static_cast<unsigned short>(30)}) {
    SCOPED_TRACE(columns);
    const std::string file = dir.File("t" + std::to_string(columns) + ".dat");
    ASSERT_EQ(RunPlain(dir, {"create", file}).exit, 0);
    Terminal t = StartOnTerminal({"import-csv", file, csv}, dir.File("out"), -1, columns);
    const int status = t.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << t.screen;
    EXPECT_EQ(ReadBytes(dir.File("out")), "");
    const std::vector<std::string> lines = Lines(t.screen);
    ASSERT_GE(lines.size(), 2u) << t.screen;
    for (const std::string& line : lines) EXPECT_LT(line.size(), columns) << line;
    // How far, of the input's size; then the total and the time, on a line
    // of its own.
    EXPECT_EQ(lines.front().rfind(std::string("import-csv: ").substr(0, columns - 1), 0), 0u) << t.screen;
    if (columns == 80) {
      EXPECT_NE(lines.front().find("% ("), std::string::npos) << t.screen;
      EXPECT_NE(lines.front().find(" KiB), "), std::string::npos) << t.screen;
      EXPECT_EQ(lines.back().rfind("import-csv: 3000 records (", 0), 0u) << t.screen;
      EXPECT_NE(lines.back().find(" KiB), done in "), std::string::npos) << t.screen;
      EXPECT_TRUE(t.screen.ends_with(" s\x1b[K\r\n")) << t.screen;
    }
    EXPECT_TRUE(t.screen.ends_with("\x1b[K\r\n")) << t.screen;
  }
}

// Without a terminal nothing of it is written, and a command's output is
// the same byte for byte either way; --quiet keeps a terminal clear, and
// --progress shows it on a file.
TEST(RmutilProgress, NothingWithoutATerminalAndOutputsAreTheSame) {
  rmtest::TempDir dir;
  const std::string file = dir.File("a.dat");
  std::ofstream(dir.File("in.csv"), std::ios::binary) << kHeader + Rows(1, 2000);
  ASSERT_EQ(RunPlain(dir, {"create", file}).exit, 0);
  const Plain imported = RunPlain(dir, {"import-csv", file, dir.File("in.csv")});
  ASSERT_EQ(imported.exit, 0);
  EXPECT_EQ(imported.err, "");

  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"export-csv", file}, {"dump", file}, {"check", file}, {"stat", file}}) {
    SCOPED_TRACE(command[0]);
    const Plain plain = RunPlain(dir, command);
    EXPECT_EQ(plain.err, "");
    Terminal t = StartOnTerminal(command, dir.File("out"), -1, 80);
    t.Wait();
    EXPECT_EQ(ReadBytes(dir.File("out")), plain.out);
    if (command[0] != "stat") {
      EXPECT_NE(t.screen.find(command[0] + ": 2000 records, done in "), std::string::npos) << t.screen;
    }

    std::vector<std::string> quiet = command;
    quiet.push_back("--quiet");
    Terminal q = StartOnTerminal(quiet, dir.File("out"), -1, 80);
    q.Wait();
    EXPECT_EQ(q.screen, "");
    EXPECT_EQ(ReadBytes(dir.File("out")), plain.out);
  }
  // An export onto the terminal itself shows its rows, and no line cutting
  // into them.
  Terminal both = StartOnTerminal({"export-csv", file}, "", -1, 80);
  both.Wait();
  EXPECT_EQ(both.screen.find("export-csv:"), std::string::npos);
  EXPECT_NE(both.screen.find("2000,NAME 2000,AB,"), std::string::npos);

  std::vector<std::string> forced = {"export-csv", file, "--progress"};
  const Plain shown = RunPlain(dir, forced);
  EXPECT_NE(shown.err.find("export-csv: 2000 records, done in "), std::string::npos) << shown.err;
  EXPECT_EQ(shown.out, RunPlain(dir, {"export-csv", file}).out);
}

// Ctrl-C ends an import as before, nothing of it stored, and leaves the
// terminal on a clean line for the shell's prompt.
TEST(RmutilProgress, CtrlCEndsTheImportWithNothingOfItAndAClearLine) {
  rmtest::TempDir dir;
  const std::string file = dir.File("a.dat");
  std::ofstream(dir.File("first.csv"), std::ios::binary) << kHeader + Rows(1, 10);
  ASSERT_EQ(RunPlain(dir, {"create", file}).exit, 0);
  ASSERT_EQ(RunPlain(dir, {"import-csv", file, dir.File("first.csv")}).exit, 0);
  const std::string before = RunPlain(dir, {"dump", file}).out;

  // The rows come through a pipe that stays open: the import is under way,
  // waiting for more, when Ctrl-C comes. (It reads 64 KiB at a time.)
  int rows[2];
  ASSERT_EQ(::pipe(rows), 0);
  Terminal t = StartOnTerminal({"import-csv", file}, dir.File("out"), rows[0], 80);
  ::close(rows[0]);
  const std::string some = kHeader + Rows(11, 3000);
  ASSERT_EQ(::write(rows[1], some.data(), some.size()), static_cast<ssize_t>(some.size()));
  ASSERT_TRUE(t.ReadUntil(" records/s")) << t.screen;
  ASSERT_EQ(::write(t.master, "\x03", 1), 1);
  const int status = t.Wait();
  ::close(rows[1]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(t.screen.ends_with("\r\x1b[K")) << t.screen;
  EXPECT_EQ(RunPlain(dir, {"dump", file}).out, before);
  EXPECT_EQ(rmtest::IntegrityCheck(file), "ok");
}

}  // namespace

// rmutil create, copy and backup stopped by SIGINT, SIGTERM or SIGHUP at
// random moments, from before the handlers are in place to after the result
// is on its name. Whatever the moment, the folder holds afterwards what it
// held before, or that and the complete result: never a build folder, a
// half-filled file or a journal of one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

namespace fs = std::filesystem;
using rmtest::Address;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

pid_t StartRmutil(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>("rmutil")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execv(RMUTIL_PATH, argv.data());
    ::_exit(127);
  }
  return pid;
}

int WaitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

struct Command {
  const char* name;
  std::vector<std::string> args;
  std::string result;                          // the name the command makes, in the folder
  std::function<bool(const std::string&)> complete;  // true for a complete result at that path
};

std::int64_t Records(const std::string& path) {
  std::int64_t count = -1;
  rm::CountKeyedFileRecords(path, count);
  return count;
}

// Runs the command `runs` times, each stopped by one of the three signals at
// a moment drawn between its start and a little past the time a whole run
// takes. The moments are drawn, not waited on: the verdict holds at any.
void StopAtRandomMoments(const rmtest::TempDir& dir, const Command& command, int runs) {
  SCOPED_TRACE(command.name);
  const std::string result = dir.File(command.result);
  // Whole runs first: what one leaves beside the result (a kept journal),
  // and how long the longest takes.
  const std::set<std::string> before = Names(dir.File(""));
  std::set<std::string> made;
  const auto clear = [&] {
    for (const std::string& name : made) fs::remove(dir.File(name));
  };
  std::chrono::steady_clock::duration whole{};
  for (int run = 0; run < 3; ++run) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitStatus(StartRmutil(command.args)), 0);
    whole = std::max(whole, std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(command.complete(result));
    for (const std::string& name : Names(dir.File("")))
      if (!before.contains(name)) made.insert(name);
    clear();
  }

  std::mt19937 random(20261215);
  const long span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 3 / 2 + 1;
  std::uniform_int_distribution<long> moment(0, span);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int stopped = 0;
  for (int run = 0; run < runs; ++run) {
    const int signal = signals[run % 3];
    const pid_t pid = StartRmutil(command.args);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, signal);
    const int status = WaitStatus(pid);
    if (WIFSIGNALED(status)) ++stopped;
    const std::set<std::string> after = Names(dir.File(""));
    const std::string trace = "run " + std::to_string(run) + ", signal " + std::to_string(signal) + ", status " +
                              std::to_string(status);
    if (after.contains(command.result)) {
      ASSERT_TRUE(command.complete(result)) << trace;
      for (const std::string& name : after) ASSERT_TRUE(before.contains(name) || made.contains(name)) << name << ", " << trace;
    } else {
      ASSERT_EQ(after, before) << trace;
    }
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    clear();
  }
  // How many the signal ended, for whoever reads the log: a loaded machine
  // may let more runs finish first, which changes nothing of the verdict.
  ::testing::Test::RecordProperty(std::string(command.name) + "_stopped", stopped);
}

TEST(RmutilStopSignal, LeavesNothingButWhatWasThereOrTheCompleteResult) {
  rmtest::TempDir dir;
  const std::string from = dir.File("from.dat");
  std::vector<std::string> records;
  for (int i = 1; i <= 3000; ++i) records.push_back(Address(std::to_string(i)));
  rmtest::MakeAddressFile(from, records);
  const auto empty = [](const std::string& path) { return Records(path) == 0; };
  const auto full = [](const std::string& path) {
    return rmtest::IntegrityCheck(path) == "ok" && Records(path) == 3000;
  };
  const Command commands[] = {
      {"create", {"create", dir.File("new.dat")}, "new.dat", empty},
      {"copy", {"copy", from, dir.File("copy.dat")}, "copy.dat", full},
      {"backup", {"backup", from, dir.File("backup.dat")}, "backup.dat", full},
  };
  for (const Command& command : commands) StopAtRandomMoments(dir, command, 100);
}

}  // namespace

// rmutil backup as an administrator runs it: the built binary, on a file that
// another process keeps changing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace rm;
using rmtest::Address;
using rmtest::Station;

struct Outcome {
  int exit;
  std::string err;
};

Outcome Rmutil(const rmtest::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = RMUTIL_PATH;
  for (const auto& a : args) command += " '" + a + "'";
  command += " > /dev/null 2> '" + dir.File("err") + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, rmtest::ReadBytes(dir.File("err"))};
}

// Names in the folder but the ones given: what a command left behind.
std::vector<std::string> OtherNames(const rmtest::TempDir& dir, const std::vector<std::string>& expected) {
  std::vector<std::string> other;
  for (const auto& e : fs::directory_iterator(dir.File(""))) {
    const std::string name = e.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) other.push_back(name);
  }
  return other;
}

// A copy taken while records 1, 2, 3, ... go in one by one must hold the
// first n of them and nothing else, with the kept count n: one moment of the
// file, never a part of a change.
TEST(RmutilBackup, CopiesOneMomentOfAFileThatAnotherProcessChanges) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {});
  const pid_t writer = rmtest::Spawn([&] {
    auto manager = MakeRecordManager();
    Station s(*manager);
    if (s.Open(path) != kOk) return 1;
    for (int i = 1; !fs::exists(dir.File("stop")); ++i)
      if (s.Put(kInsert, Address(std::to_string(i))) != kOk) return 2;
    return 0;
  });

  int previous = 0;
  for (int copy = 0; copy < 6; ++copy) {
    SCOPED_TRACE(copy);
    const std::string dest = dir.File("backup.dat");
    const Outcome run = Rmutil(dir, {"backup", path, dest});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(rmtest::IntegrityCheck(dest), "ok");
    auto manager = MakeRecordManager();
    Station s(*manager);
    ASSERT_EQ(s.Open(dest), kOk);
    int n = 0;
    for (int st = s.Get(kGetFirst, 1); st == kOk; st = s.Get(kGetNext, 1)) {
      ++n;
      EXPECT_EQ(s.Record(), Address(std::to_string(n))) << n;
    }
    ASSERT_EQ(s.Call(kStat), kOk);
    std::uint32_t count = 0;
    std::memcpy(&count, s.data.data() + 6, 4);
    EXPECT_EQ(count, static_cast<std::uint32_t>(n));
    EXPECT_GE(n, previous);
    previous = n;
    s.Close();
  }
  EXPECT_GT(previous, 0);
  // The writer never met the copies as a failure.
  std::ofstream(dir.File("stop")).close();
  EXPECT_EQ(rmtest::WaitExit(writer), 0);
  EXPECT_EQ(OtherNames(dir, {"a.dat", "a.dat-journal", "backup.dat", "err", "stop"}), std::vector<std::string>{});
  EXPECT_EQ(rmtest::SideFilesInUse(dir.File("")), std::vector<std::string>{});
}

TEST(RmutilBackup, FailuresNameTheFileAndLeaveNothingBehind) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {Address("1")});
  std::ofstream(dir.File("text.dat")) << "not a keyed file\n";
  // A backup into a folder goes in under the file's name, which a folder holds here.
  fs::create_directories(dir.File("folder/a.dat"));
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;  // the first line of standard error
  };
  const Case cases[] = {
      {{"backup", path}, 2, "rmutil: backup needs a DEST"},
      {{"backup", path, path}, 1, "rmutil: " + path + ": " + path + " is the file itself"},
      {{"backup", dir.File("none.dat"), dir.File("b.dat")}, 1,
       "rmutil: " + dir.File("none.dat") + ": file not found (status 12)"},
      {{"backup", dir.File("text.dat"), dir.File("b.dat")}, 1,
       "rmutil: " + dir.File("text.dat") +
           ": not a keyed file of this record manager, or its definition is damaged (status 30)"},
      {{"backup", path, dir.File("no/such/b.dat")}, 1,
       "rmutil: " + path + ": " + dir.File("no/such/b.dat") + ": the folder " + dir.File("no/such") + " does not exist"},
      {{"backup", path, dir.File("folder")}, 1, "rmutil: " + path + ": " + dir.File("folder/a.dat") + ": is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome run = Rmutil(dir, c.args);
    EXPECT_EQ(run.exit, c.exit);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
  }
  EXPECT_EQ(OtherNames(dir, {"a.dat", "a.dat-journal", "text.dat", "folder", "err"}), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(dir.File("folder/a.dat")));
}

// A folder that may not be written is said to be so, not to be missing, by
// every command that makes a file; nothing is left in it. Run as an account
// without the right, since root may write anywhere.
TEST(RmutilBackup, AFolderThatMayNotBeWrittenIsSaidSo) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {Address("1")});
  const std::string folder = dir.File("locked");
  fs::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir.File("").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  constexpr uid_t kNobody = 65534;
  const std::string denied = "the folder " + folder + " may not be written: permission denied (status 46)";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"backup", path, folder + "/b.dat"}, "rmutil: " + path + ": " + folder + "/b.dat: " + denied + "\n"},
      {{"create", folder + "/c.dat"}, "rmutil: " + folder + "/c.dat: " + denied + "\n"},
      {{"copy", path, folder + "/d.dat"}, "rmutil: " + folder + "/d.dat: " + denied + "\n"},
      {{"create", dir.File("none/e.dat")}, "rmutil: " + dir.File("none/e.dat") + ": the folder " + dir.File("none") +
                                                " does not exist\n"},
  };
  for (const auto& [args, err] : cases) {
    SCOPED_TRACE(args[1]);
    const pid_t child = rmtest::Spawn([&] {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 100;
      return Rmutil(dir, args).exit;
    });
    EXPECT_EQ(rmtest::WaitExit(child), 1);
    EXPECT_EQ(rmtest::ReadBytes(dir.File("err")), err);
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

// An address file of some thousand pages, so that its copy takes several
// steps.
std::string ManyPagesFile(const rmtest::TempDir& dir) {
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {});
  std::string records;
  for (int i = 1; i <= 10000; ++i) records += Address(std::to_string(i), "AB", "NAME " + std::to_string(i)) + "\n";
  std::ofstream(dir.File("records"), std::ios::binary) << records;
  EXPECT_EQ(Rmutil(dir, {"load", path, dir.File("records")}).exit, 0);
  fs::remove(dir.File("records"));
  return path;
}

// rmutil backup FROM TO, showing how far it is on a pipe that is already
// full: it stops at its first progress line, after the first step of the
// copy, until the pipe is read. `drain` reads the pipe to its end.
struct StalledBackup {
  pid_t pid = -1;
  int pipeRead = -1;
  void Drain() {
    char buffer[4096];
    while (::read(pipeRead, buffer, sizeof buffer) > 0) {
    }
    ::close(pipeRead);
  }
  int WaitStatus() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
};

StalledBackup StartStalledBackup(const std::string& from, const std::string& to) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string fill(4096, 'x');
  while (::write(ends[1], fill.data(), fill.size()) > 0) {
  }
  ::fcntl(ends[1], F_SETFL, 0);
  StalledBackup backup;
  backup.pipeRead = ends[0];
  backup.pid = ::fork();
  if (backup.pid == 0) {
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[0]);
    ::setenv("RMUTIL_PROGRESS_DELAY", "0", 1);
    ::execl(RMUTIL_PATH, "rmutil", "backup", from.c_str(), to.c_str(), "--progress", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[1]);
  return backup;
}

// Names beside `to` that a backup builds its copy under.
std::vector<std::string> CopiesBeside(const rmtest::TempDir& dir, const std::string& toName) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir.File("")))
    if (e.path().filename().string().starts_with(toName + ".backup-")) found.push_back(e.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

// True once `backup` has ended, without reaping it (WaitStatus still can).
bool Ended(const StalledBackup& backup) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(backup.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// The copies beside `to` whose names start with `prefix`, once `backup` has
// made its own; empty only when it ended without one. Waits on the files
// and the process, not on a clock: a loaded machine only makes it slower.
std::vector<std::string> WaitForCopiesBeside(const rmtest::TempDir& dir, const std::string& toName,
                                             const StalledBackup& backup, const std::string& prefix = "") {
  for (;;) {
    std::vector<std::string> found;
    for (const std::string& name : CopiesBeside(dir, toName))
      if (name.starts_with(prefix)) found.push_back(name);
    if (!found.empty() || Ended(backup)) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A backup that SIGINT or SIGTERM stops leaves neither its half-made copy
// nor the copy's journal, and the previous backup at DEST stays as it was;
// it ends by the signal, as it would without cleaning up.
TEST(RmutilBackup, AStopSignalRemovesTheHalfMadeCopyAndKeepsDest) {
  rmtest::TempDir dir;
  const std::string path = ManyPagesFile(dir);
  const std::string dest = dir.File("b.dat");
  std::ofstream(dest) << "the backup of yesterday";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    StalledBackup backup = StartStalledBackup(path, dest);
    const std::vector<std::string> building = WaitForCopiesBeside(dir, "b.dat", backup);
    ASSERT_FALSE(building.empty());
    ASSERT_EQ(::kill(backup.pid, signal), 0);
    backup.Drain();
    const int status = backup.WaitStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(CopiesBeside(dir, "b.dat"), std::vector<std::string>{});
    EXPECT_EQ(rmtest::ReadBytes(dest), "the backup of yesterday");
  }
}

// After a SIGKILL, which no program can answer, the next backup to the same
// DEST removes what the killed one left; never what a running backup builds.
TEST(RmutilBackup, TheNextBackupRemovesTheCopyOfAKilledOneButNotOfARunningOne) {
  rmtest::TempDir dir;
  const std::string path = ManyPagesFile(dir);
  const std::string dest = dir.File("b.dat");
  StalledBackup killed = StartStalledBackup(path, dest);
  const std::vector<std::string> left = WaitForCopiesBeside(dir, "b.dat", killed);
  ASSERT_FALSE(left.empty());
  // Killed once its folder bears the mark that says a backup made it under
  // that name: a folder killed before its mark is never taken for one.
  for (const std::string& name : left)
    while (rmtest::ReadBytes(dir.File(name + "/.build-folder")) != name) {
      ASSERT_FALSE(Ended(killed));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  ASSERT_EQ(::kill(killed.pid, SIGKILL), 0);
  killed.Drain();
  killed.WaitStatus();
  ASSERT_EQ(CopiesBeside(dir, "b.dat"), left);

  // The next backup, stalled while it runs, has removed them before it began.
  StalledBackup running = StartStalledBackup(path, dest);
  const std::string prefix = "b.dat.backup-" + std::to_string(running.pid) + "-";
  const std::vector<std::string> runnings = WaitForCopiesBeside(dir, "b.dat", running, prefix);
  ASSERT_FALSE(runnings.empty());
  EXPECT_EQ(CopiesBeside(dir, "b.dat"), runnings);

  // A backup beside a running one leaves that one's copy alone.
  const Outcome done = Rmutil(dir, {"backup", path, dest});
  EXPECT_EQ(done.exit, 0) << done.err;
  EXPECT_EQ(CopiesBeside(dir, "b.dat"), runnings);
  EXPECT_EQ(rmtest::IntegrityCheck(dest), "ok");

  ::kill(running.pid, SIGTERM);
  running.Drain();
  running.WaitStatus();
  EXPECT_EQ(CopiesBeside(dir, "b.dat"), std::vector<std::string>{});
}

}  // namespace

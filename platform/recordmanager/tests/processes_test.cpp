// Several processes on one file: the lock wait, changes made by another
// station, and a process killed in the middle of its inserts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/recordmanager/record_manager.h"
#include "platform/posix/unique_fd.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;
using rmtest::Address;
using rmtest::Station;

// Each end is owned by a UniqueFd, so a process gives up its end by calling Reset; the tests rely
// on that to turn a closed writer into end-of-file for the reader.
struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    read = posix::UniqueFd(fds[0]);
    write = posix::UniqueFd(fds[1]);
  }
  posix::UniqueFd read, write;
};

void Signal(const Pipe& p) { ASSERT_EQ(::write(p.write.Get(), "x", 1), 1); }
// True only when a byte arrives; false on end-of-file, which is how the waiting side learns that
// every writer has closed its end.
bool Await(const Pipe& p) {
  char c;
  return ::read(p.read.Get(), &c, 1) == 1;
}

// A spawned process holds the write lock with BEGIN IMMEDIATE until the parent lets go; meanwhile
// the station can still read, but its insert waits and then gives up with kLocked.
TEST(Processes, LockHeldBeyondTheWaitAnswers85) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {Address("1")});
  Pipe locked, release;
  const pid_t child = rmtest::Spawn([&] {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
    if (::write(locked.write.Get(), "x", 1) != 1) return 3;
    // The spawned process drops its own copy of release's write end, so that only the parent's
    // copy keeps the pipe open; otherwise the Await below would never see end-of-file.
    release.write.Reset();
    Await(release);  // until the parent lets go
    sqlite3_close(db);
    return 0;
  });
  release.read.Reset();
  ASSERT_TRUE(Await(locked));

  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  ASSERT_EQ(s.Get(kGetFirst), kOk);  // readers do not wait for a writer
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.Put(kInsert, Address("2")), kLocked);
  // The insert must have waited at least 4.5 s before answering kLocked, rather than failing at
  // once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));

  // Closing the last write end wakes the spawned process's Await with end-of-file, so it closes
  // its connection and releases the lock.
  release.write.Reset();
  EXPECT_EQ(rmtest::WaitExit(child), 0);
  EXPECT_EQ(s.Put(kInsert, Address("2")), kOk);
}

class ChangedByAnother : public ::testing::TestWithParam<rmtest::Store> {};

INSTANTIATE_TEST_SUITE_P(BothStores, ChangedByAnother,
                         ::testing::Values(rmtest::Store::kFile, rmtest::Store::kServer), rmtest::StoreName);

// Both stations read their records before the other process changes them, so each later write is
// checked against a change made since its own read.
TEST_P(ChangedByAnother, ChangeByAnotherProcessSinceTheReadAnswers80) {
  rmtest::Names names(GetParam());
  const std::string path = names.New("a");
  rmtest::MakeAddressFile(path, {Address("1", "ACME", "original"), Address("2", "BOLT", "original")});
  Pipe go;
  const pid_t child = rmtest::Spawn([&] {
    if (!Await(go)) return 1;
    auto manager = MakeRecordManager();
    Station other(*manager);
    if (other.Open(path) != kOk || other.Get(kGetEqual, 0, "     1") != kOk) return 2;
    if (other.Put(kUpdate, Address("1", "ACME", "changed by the other")) != kOk) return 3;
    if (other.Get(kGetEqual, 0, "     2") != kOk || other.Call(kDelete) != kOk) return 4;
    return 0;
  });

  auto manager = MakeRecordManager();
  Station one(*manager), two(*manager);
  ASSERT_EQ(one.Open(path), kOk);
  ASSERT_EQ(two.Open(path), kOk);
  ASSERT_EQ(one.Get(kGetEqual, 0, "     1"), kOk);
  ASSERT_EQ(two.Get(kGetEqual, 0, "     2"), kOk);
  Signal(go);
  ASSERT_EQ(rmtest::WaitExit(child), 0);

  // Updated by the other: neither our update nor our delete goes through.
  EXPECT_EQ(one.Put(kUpdate, Address("1", "ACME", "ours")), kChangedByOther);
  EXPECT_EQ(one.Call(kDelete), kChangedByOther);
  // Deleted by the other: the same, and nothing comes back.
  EXPECT_EQ(two.Put(kUpdate, Address("2", "BOLT", "ours")), kChangedByOther);
  EXPECT_EQ(two.Call(kDelete), kChangedByOther);
  // The record deleted by the other process is not found again.
  EXPECT_EQ(two.Get(kGetEqual, 0, "     2"), kKeyNotFound);

  ASSERT_EQ(one.Get(kGetEqual, 0, "     1"), kOk);
  EXPECT_EQ(one.Name(), rmtest::Pad("changed by the other", 30));
  // Read again, the record can be changed.
  EXPECT_EQ(one.Put(kUpdate, Address("1", "ACME", "ours")), kOk);
  // After the other process's delete only record 1 is left, and byte 6 begins the four-byte record
  // count that the kill test reads from the same stat data.
  ASSERT_EQ(one.Call(kStat), kOk);
  EXPECT_EQ(one.data[6], 1);

  // Two position blocks of one process are two stations as well.
  ASSERT_EQ(two.Get(kGetEqual, 0, "     1"), kOk);
  ASSERT_EQ(one.Get(kGetEqual, 0, "     1"), kOk);
  ASSERT_EQ(one.Put(kUpdate, Address("1", "ACME", "first")), kOk);
  // Station two read record 1 before one updated it, so its write is refused even though both
  // stations are in the same process.
  EXPECT_EQ(two.Put(kUpdate, Address("1", "ACME", "second")), kChangedByOther);
}

TEST(Processes, InsertsAnsweredBeforeAKillSurviveIt) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {});
  Pipe acks;
  const pid_t child = rmtest::Spawn([&] {
    // The spawned process keeps only the write end, and the parent keeps only the read end, so
    // that after the kill the parent's draining reads end at end-of-file instead of blocking.
    acks.read.Reset();
    auto manager = MakeRecordManager();
    Station s(*manager);
    if (s.Open(path) != kOk) return 1;
    for (int i = 1; i < 1000000; ++i) {
      if (s.Put(kInsert, Address(std::to_string(i), "ABBREV", "record " + std::to_string(i))) != kOk) return 2;
      // Each number is acknowledged only after Put has answered kOk for it, so every number the
      // parent receives belongs to an insert that was answered.
      if (::write(acks.write.Get(), &i, sizeof i) != sizeof i) return 3;
    }
    return 0;
  });
  acks.write.Reset();

  std::vector<int> answered;
  int i = 0;
  while (answered.size() < 40 && ::read(acks.read.Get(), &i, sizeof i) == sizeof i) answered.push_back(i);
  ::kill(child, SIGKILL);
  // Reaping the killed process closes its write end; the loop that follows then collects any
  // acknowledgements still in the pipe.
  rmtest::WaitExit(child);
  while (::read(acks.read.Get(), &i, sizeof i) == sizeof i) answered.push_back(i);
  ASSERT_GE(answered.size(), 40u);

  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  for (int n : answered) {
    const std::string custNo = Address(std::to_string(n)).substr(0, 6);
    EXPECT_EQ(s.Get(kGetEqualKeyOnly, 0, custNo), kOk) << n;
  }
  // The kept count agrees with the records there are.
  std::uint32_t walked = 0;
  for (int st = s.Get(kGetFirst); st == kOk; st = s.Get(kGetNext)) ++walked;
  ASSERT_EQ(s.Call(kStat), kOk);
  std::uint32_t count = 0;
  std::memcpy(&count, s.data.data() + 6, 4);
  EXPECT_EQ(count, walked);
  EXPECT_GE(walked, answered.size());
  // One more record than was acknowledged is allowed, because an insert can finish just before the
  // kill lands, with its acknowledgement never written.
  EXPECT_LE(walked, answered.size() + 1);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::string result;
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0];
        return 0;
      },
      &result, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(result, "ok");
}

}  // namespace

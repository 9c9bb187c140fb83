// Creating and opening keyed files, and files that are not keyed files of ours.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;
using rmtest::Address;
using rmtest::Station;

// Reads the whole file as bytes, so a test can show that a refused open left the file exactly as
// it was.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// sqlite3_open creates the file when it is absent, which lets the "another database" case below
// make a foreign SQLite file; the other cases use it to break one rule of a keyed file just made.
void Sql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A missing file, a path through a missing folder and a name of nothing but blanks all answer
// kFileNotFound, and the open never creates the file it was asked for.
TEST(Files, MissingFileAnswers12AndIsNotCreated) {
  rmtest::TempDir dir;
  auto manager = MakeRecordManager();
  Station s(*manager);
  EXPECT_EQ(s.Open(dir.File("nothing.dat")), kFileNotFound);
  EXPECT_EQ(s.Open(dir.File("no/such/folder.dat")), kFileNotFound);
  EXPECT_EQ(s.Open(std::string(10, ' ')), kFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(dir.File("nothing.dat")));
}

TEST(Files, NameInTheKeyBufferMayBePaddedWithBlanks) {
  rmtest::TempDir dir;
  rmtest::MakeAddressFile(dir.File("a.dat"), {Address("1")});
  auto manager = MakeRecordManager();
  Station s(*manager);
  // Trailing blanks, as a fixed-width key buffer holds them, are dropped from the name before the
  // file is looked up.
  EXPECT_EQ(s.Open(dir.File("a.dat") + "      "), kOk);
  EXPECT_EQ(s.Get(kGetFirst), kOk);
  // Only the normal open mode is known.
  s.block.fill(' ');
  s.key = dir.File("a.dat");
  EXPECT_EQ(s.Call(kOpen, -2), kUnknownOperation);
}

// Each case has the same shape: build a bad file, take its bytes, and expect kNotKeyedFile from
// the open, kNotOpen from a read afterwards and the same bytes at the end.
TEST(Files, WhatIsNotAKeyedFileOfOursAnswers30AndStaysAsItWas) {
  rmtest::TempDir dir;
  struct Bad {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Bad bad[] = {
      {"empty", [](const std::string& p) { std::ofstream out(p); }},
      {"text", [](const std::string& p) { std::ofstream(p) << "CustNo,Name\n     1,Someone\n"; }},
      {"another database", [](const std::string& p) { Sql(p, "CREATE TABLE t (a); INSERT INTO t VALUES (1);"); }},
      {"a key outside the record",
       [](const std::string& p) {
         rmtest::MakeAddressFile(p, {Address("1")});
         Sql(p, "UPDATE keyed_file_key SET key_offset = 112 WHERE key_number = 1");
       }},
      {"no definition row",
       [](const std::string& p) {
         rmtest::MakeAddressFile(p, {Address("1")});
         Sql(p, "DELETE FROM keyed_file");
       }},
      {"a missing index",
       [](const std::string& p) {
         rmtest::MakeAddressFile(p, {Address("1")});
         Sql(p, "DROP INDEX record_key1");
       }},
      {"a later format",
       [](const std::string& p) {
         rmtest::MakeAddressFile(p, {Address("1")});
         Sql(p, "PRAGMA user_version = 2");
       }},
      {"a record table without a key's column",
       [](const std::string& p) {
         rmtest::MakeAddressFile(p, {Address("1")});
         // The index record_key1 is put back on another column, so the only fault left is the
         // missing k1 column.
         Sql(p, "DROP INDEX record_key1; ALTER TABLE record DROP COLUMN k1; CREATE INDEX record_key1 ON record (data)");
       }},
      {"a definition without its record count",
       [](const std::string& p) {
         rmtest::MakeAddressFile(p, {Address("1")});
         Sql(p, "ALTER TABLE keyed_file DROP COLUMN record_count");
       }},
  };
  // One manager serves every case, so each refused open must leave it able to try the next file.
  auto manager = MakeRecordManager();
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const std::string path = dir.File(b.name);
    b.make(path);
    const std::string before = Contents(path);
    Station s(*manager);
    EXPECT_EQ(s.Open(path), kNotKeyedFile);
    EXPECT_EQ(s.Get(kGetFirst), kNotOpen);
    EXPECT_EQ(Contents(path), before);
  }
  Station s(*manager);
  // An empty name under the folder opens the directory itself, which must be refused like any file
  // that is not ours.
  EXPECT_EQ(s.Open(dir.File("")), kNotKeyedFile);  // the folder itself
}

TEST(Files, CreateRefusesATakenNameAndABadDefinition) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {Address("1")});
  EXPECT_EQ(CreateKeyedFile(path, AddressFileDefinition()), kFileExists);
  // A key starting at offset 8 with length 3 ends at byte 11, past a 10-byte record, so the create
  // is refused.
  EXPECT_EQ(CreateKeyedFile(dir.File("b.dat"), FileDefinition{10, {{8, 3, false}}}), kNotKeyedFile);
  EXPECT_EQ(CreateKeyedFile(dir.File("no/folder.dat"), AddressFileDefinition()), kFileNotFound);
  // Nothing is left behind of the attempts (the file's kept journal is its
  // own), and the old file is untouched.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.File(""))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // Only the first file and its journal may be in the folder; a refused create leaves no file and
  // no journal behind.
  EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "a.dat-journal"}));
  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  EXPECT_EQ(s.Get(kGetFirst), kOk);
}

TEST(Files, DefinitionProblemsAreNamed) {
  EXPECT_EQ(DefinitionProblem(AddressFileDefinition()), "");
  // Each refused definition breaks one rule: a record length of 0, no key at all, a key of length
  // 0, and a negative offset.
  EXPECT_NE(DefinitionProblem(FileDefinition{0, {{0, 1, false}}}), "");
  EXPECT_NE(DefinitionProblem(FileDefinition{10, {}}), "");
  EXPECT_NE(DefinitionProblem(FileDefinition{10, {{0, 0, false}}}), "");
  EXPECT_NE(DefinitionProblem(FileDefinition{10, {{-1, 2, false}}}), "");
  // Offset 8 plus length 2 ends at byte 10, the record's full length, so a key may reach the
  // record's last byte, and it may allow duplicates.
  EXPECT_EQ(DefinitionProblem(FileDefinition{10, {{8, 2, true}}}), "");
}

// Permission bits do not bind root: run as root, the checks go to a child that
// has given the folder to an unprivileged user and become that user.
constexpr int kCannotDropRoot = 100;

// Gives the folder and each entry directly in it to user and group 65534, then drops supplementary
// groups, the group and last the user; false at the first step that fails.
bool BecomeUnprivileged(const std::filesystem::path& dir) {
  constexpr uid_t kNobody = 65534;
  if (::chown(dir.c_str(), kNobody, kNobody) != 0) return false;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (::chown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  // setgroups and setgid need root, so setuid has to come after them.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

TEST(Files, PermissionsAreRespected) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {Address("1")});
  // The child answers 0, or the number of the first check that failed.
  const pid_t child = rmtest::Spawn([&] {
    if (::geteuid() == 0 && !BecomeUnprivileged(dir.path())) return kCannotDropRoot;
    auto manager = MakeRecordManager();
    Station s(*manager);
    ::chmod(path.c_str(), 0);
    if (s.Open(path) != kAccessDenied) return 1;
    ::chmod(path.c_str(), 0444);
    if (s.Open(path) != kOk || s.Get(kGetFirst) != kOk) return 2;
    if (s.Put(kInsert, Address("2")) != kAccessDenied) return 3;
    if (s.Call(kDelete) != kAccessDenied) return 4;
    return 0;
  });
  const int failed = rmtest::WaitExit(child);
  // With no way to drop root the permission checks prove nothing, so the test is skipped instead
  // of failed.
  if (failed == kCannotDropRoot) GTEST_SKIP() << "cannot become an unprivileged user here";
  EXPECT_EQ(failed, 0) << "1: a file of mode 0 opened; 2: a read-only file not read; 3, 4: an insert or delete "
                          "on a read-only file did not answer 46";
}

// A write that the system refuses half way (here: the file size limit) fails
// the call with an I/O error and leaves the file as it was.
TEST(Files, FailedWriteChangesNothing) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  // A record large enough that one insert needs several pages in the log.
  FileDefinition wide{3000, {{0, 8, false}, {8, 200, true}, {208, 200, true}}};
  // A 3000-byte record with two 200-byte keys, so that a single insert writes well past the
  // 6000-byte file size limit set in the child.
  ASSERT_EQ(CreateKeyedFile(path, wide), kOk);
  const pid_t child = rmtest::Spawn([&] {
    auto manager = MakeRecordManager();
    Station s(*manager, 3000);
    if (s.Open(path) != kOk) return 100;
    // With SIGXFSZ ignored, going over the limit makes the write fail instead of killing the
    // child, so the child's exit code is the status the insert returned.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {6000, 6000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return s.Put(kInsert, std::string(3000, 'x'));
  });
  EXPECT_EQ(rmtest::WaitExit(child), kIoError);
  auto manager = MakeRecordManager();
  Station s(*manager, 3000);
  ASSERT_EQ(s.Open(path), kOk);
  // Reopened without the limit, the file must have no record, shown by both a read and the stat
  // call.
  EXPECT_EQ(s.Get(kGetFirst), kEndOfFile);
  ASSERT_EQ(s.Call(kStat), kOk);
  EXPECT_EQ(s.data[6], 0);
}

}  // namespace

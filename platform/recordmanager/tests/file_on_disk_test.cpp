// The database file itself as administrators handle it between operations:
// a plain copy holds every completed change; a file removed, renamed away or
// replaced under an open file takes no change; a file restored in place is
// not undone by the stations that had it open; the journal beside the file is
// never more open than the file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace rm;
using rmtest::Address;
using rmtest::IntegrityCheck;
using rmtest::ReadBytes;
using rmtest::Station;

// The customer numbers on file, in key order, read by a fresh manager.
std::vector<std::string> CustNos(const std::string& path) {
  auto manager = MakeRecordManager();
  Station s(*manager);
  std::vector<std::string> found;
  if (s.Open(path) != kOk) return {"cannot open"};
  for (int st = s.Get(kGetFirst); st == kOk; st = s.Get(kGetNext)) found.push_back(s.CustNo());
  return found;
}

void WriteInPlace(const std::string& path, const std::string& bytes) {
  // Truncating and writing the open file keeps its inode, as cp does.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct Change {
  const char* name;
  std::function<int(Station&)> apply;  // on a station positioned on customer 1
  std::vector<std::string> after;      // the customer numbers then on file
};

const Change kChanges[] = {
    {"Insert", [](Station& s) { return s.Put(kInsert, Address("3")); }, {"     1", "     2", "     3"}},
    {"Update", [](Station& s) { return s.Put(kUpdate, Address("1", "ACME", "changed")); }, {"     1", "     2"}},
    {"Delete", [](Station& s) { return s.Call(kDelete); }, {"     2"}},
};

TEST(FileOnDisk, APlainCopyBetweenOperationsHoldsEveryCompletedChange) {
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    rmtest::TempDir dir;
    const std::string path = dir.File("a.dat");
    rmtest::MakeAddressFile(path, {Address("1"), Address("2")});
    auto manager = MakeRecordManager();
    Station s(*manager);
    ASSERT_EQ(s.Open(path), kOk);
    ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
    ASSERT_EQ(c.apply(s), kOk);

    // The file is copied while the station still has it open, as a nightly
    // copy of the folder would; nothing is beside it to be missed.
    EXPECT_EQ(rmtest::SideFilesInUse(dir.File("")), std::vector<std::string>{});
    const std::string copy = dir.File("copy.dat");
    fs::copy_file(path, copy);
    EXPECT_EQ(IntegrityCheck(copy), "ok");
    EXPECT_EQ(CustNos(copy), c.after);
    if (std::string(c.name) == "Update") {
      auto other = MakeRecordManager();
      Station r(*other);
      ASSERT_EQ(r.Open(copy), kOk);
      ASSERT_EQ(r.Get(kGetEqual, 0, "     1"), kOk);
      EXPECT_EQ(r.Name(), rmtest::Pad("changed", 30));
    }
  }
}

struct Replacement {
  const char* name;
  std::function<void(const std::string& path, const std::string& folder)> make;
  int status;
};

const Replacement kReplacements[] = {
    {"removed", [](const std::string& p, const std::string&) { fs::remove(p); }, kFileNotFound},
    {"renamed away", [](const std::string& p, const std::string& d) { fs::rename(p, d + "/away.dat"); },
     kFileNotFound},
    {"another keyed file moved over it",
     [](const std::string& p, const std::string& d) {
       rmtest::MakeAddressFile(d + "/new.dat", {Address("7"), Address("8")});
       fs::rename(d + "/new.dat", p);
     },
     kIoError},
    {"a copy of itself moved over it",
     [](const std::string& p, const std::string& d) {
       fs::copy_file(p, d + "/copy.dat");
       fs::rename(d + "/copy.dat", p);
     },
     kIoError},
};

// The old file is watched through a second name made before the change, so
// that its bytes can be compared whatever became of the first.
TEST(FileOnDisk, AFileGoneOrReplacedUnderAnOpenFileTakesNoChange) {
  for (const Replacement& r : kReplacements) {
    for (const Change& c : kChanges) {
      SCOPED_TRACE(std::string(r.name) + ", " + c.name);
      rmtest::TempDir dir;
      const std::string path = dir.File("a.dat");
      const std::string old = dir.File("old.dat");
      rmtest::MakeAddressFile(path, {Address("1"), Address("2")});
      fs::create_hard_link(path, old);
      auto manager = MakeRecordManager();
      Station s(*manager);
      ASSERT_EQ(s.Open(path), kOk);
      ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);

      r.make(path, dir.File(""));
      const std::string oldBefore = ReadBytes(old);
      const bool replaced = fs::exists(path);
      const std::string newBefore = replaced ? ReadBytes(path) : "";
      EXPECT_EQ(c.apply(s), r.status);
      // And again: nothing got through on the first refusal either.
      EXPECT_EQ(c.apply(s), r.status);
      EXPECT_EQ(ReadBytes(old), oldBefore);
      EXPECT_EQ(IntegrityCheck(old), "ok");
      if (replaced) {
        EXPECT_EQ(ReadBytes(path), newBefore);
        EXPECT_EQ(IntegrityCheck(path), "ok");
      }
      EXPECT_EQ(s.Close(), kOk);
      EXPECT_EQ(rmtest::SideFilesInUse(dir.File("")), std::vector<std::string>{});
      // Opened anew, the name gives the file that is there now.
      if (replaced) {
        Station again(*manager);
        ASSERT_EQ(again.Open(path), kOk);
        ASSERT_EQ(again.Put(kInsert, Address("9")), kOk);
      }
    }
  }
}

// cp of an older copy over the file while a station has it open: the station
// works on what was restored, and writes none of its older pages back.
TEST(FileOnDisk, ARestoreInPlaceUnderAnOpenFileStands) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {Address("1"), Address("2")});
  const std::string backup = ReadBytes(path);
  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  ASSERT_EQ(s.Put(kInsert, Address("3")), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     2"), kOk);

  WriteInPlace(path, backup);
  EXPECT_EQ(s.Get(kGetEqualKeyOnly, 0, "     3"), kKeyNotFound);
  EXPECT_EQ(s.Put(kInsert, Address("4")), kOk);
  ASSERT_EQ(s.Call(kStat), kOk);
  EXPECT_EQ(s.data[6], 3);
  EXPECT_EQ(s.Close(), kOk);
  EXPECT_EQ(IntegrityCheck(path), "ok");
  EXPECT_EQ(CustNos(path), (std::vector<std::string>{"     1", "     2", "     4"}));
}

void Sql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Files of an earlier version are in write-ahead-log mode. They are brought
// to the rollback journal at open; one that another connection still holds
// in that mode keeps it, and each change is copied into the file at once.
TEST(FileOnDisk, AFileInWriteAheadLogModeHoldsItsChangesToo) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {Address("1")});
  Sql(path, "PRAGMA journal_mode = WAL");

  sqlite3* holder = nullptr;  // an earlier version's station, in WAL mode
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "SELECT count(*) FROM record", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    auto manager = MakeRecordManager();
    Station s(*manager);
    ASSERT_EQ(s.Open(path), kOk);
    ASSERT_EQ(s.Put(kInsert, Address("2")), kOk);
    const std::string copy = dir.File("copy.dat");
    fs::copy_file(path, copy);
    EXPECT_EQ(IntegrityCheck(copy), "ok");
    EXPECT_EQ(CustNos(copy), (std::vector<std::string>{"     1", "     2"}));
  }
  sqlite3_close(holder);

  // Alone with it, the record manager leaves the log for the journal.
  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  ASSERT_EQ(s.Put(kInsert, Address("3")), kOk);
  EXPECT_EQ(ReadBytes(path).substr(18, 2), std::string("\x01\x01", 2));  // a rollback journal
  EXPECT_EQ(rmtest::SideFilesInUse(dir.File("")), std::vector<std::string>{});
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The journal kept beside the file between changes holds page images of it:
// an administrator who narrows the file between two changes of an open
// station narrows the journal with it, whatever the station's umask, and a
// station that only opens the file does the same.
TEST(FileOnDisk, TheJournalIsNeverMoreOpenThanTheFile) {
  for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    const mode_t saved = ::umask(mask);
    rmtest::TempDir dir;
    const std::string path = dir.File("a.dat");
    const std::string journal = path + "-journal";
    rmtest::MakeAddressFile(path, {Address("1"), Address("2")});
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    auto manager = MakeRecordManager();
    Station s(*manager);
    ASSERT_EQ(s.Open(path), kOk);
    ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
    ASSERT_EQ(s.Put(kUpdate, Address("1", "ACME", "first")), kOk);
    EXPECT_EQ(ModeOf(journal), 0644u);

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(s.Put(kUpdate, Address("1", "ACME", "second")), kOk);
    EXPECT_EQ(ModeOf(journal), 0640u);

    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    auto reader = MakeRecordManager();
    Station r(*reader);
    ASSERT_EQ(r.Open(path), kOk);
    EXPECT_EQ(ModeOf(journal), 0600u);

    // Given to another group, the file takes its journal with it where the
    // system allows it (root may; the test runs as root under make test).
    if (::geteuid() == 0) {
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), 65534), 0);
      ASSERT_EQ(s.Put(kUpdate, Address("1", "ACME", "third")), kOk);
      struct stat st {};
      ASSERT_EQ(::stat(journal.c_str(), &st), 0);
      EXPECT_EQ(st.st_gid, 65534u);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    ::umask(saved);
  }
}

}  // namespace

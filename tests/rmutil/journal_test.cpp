// The journal beside an address file as an administrator finds it with ls and
// od between rmutil's commands: none after create; after a change, a finished
// journal kept (512 zero bytes first, so never played back) of at most 1 MiB;
// after a change cut off by a kill, a live one, which the next command plays
// back and removes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "platform/recordmanager/tests/rm_test_support.h"
#include "tests/support/run_command.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMiB = 1024 * 1024;
constexpr std::size_t kHeaderBytes = 512;

class Journal : public ::testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args) {
    return RunCommand(CommandLine(RMUTIL_PATH, args), dir.path().string());
  }
  // The journal's first 512 bytes are all zero: finished, never played back.
  bool HeaderIsZero() {
    const std::string head = rmtest::ReadBytes(journal).substr(0, kHeaderBytes);
    return head.size() == kHeaderBytes && head.find_first_not_of('\0') == std::string::npos;
  }
  std::string Records() {
    const std::string out = Run({"stat", file}).out;
    return out.substr(out.find("records: "));
  }
  void ImportRows(int first, int count) {
    std::string csv = "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\n";
    for (int n = first; n < first + count; ++n)
      csv += std::to_string(n) + ",NAME " + std::to_string(n) + ",N" + std::to_string(n % 997) + ",1 MAIN,,SPRINGFIELD,IL,62701,1\n";
    WriteBytes(dir.File("in.csv"), csv);
    const RunResult imported = Run({"import-csv", file, dir.File("in.csv"), "--quiet"});
    ASSERT_EQ(imported.exit, 0) << imported.err;
  }

  rmtest::TempDir dir;
  const std::string file = dir.File("a.dat");
  const std::string journal = file + "-journal";
};

TEST_F(Journal, KeptFinishedBetweenChangesAtMostOneMebibyte) {
  ASSERT_EQ(Run({"create", file}).exit, 0);
  EXPECT_FALSE(fs::exists(journal)) << "a file no one has changed has no journal";

  ImportRows(1, 2);
  ASSERT_TRUE(fs::exists(journal)) << "the first change leaves the journal";
  EXPECT_TRUE(HeaderIsZero());
  EXPECT_GT(fs::file_size(journal), kHeaderBytes);
  EXPECT_LE(fs::file_size(journal), kMiB);

  // Removing 20,000 history entries rewrites more than 1 MiB of pages: the
  // journal is cut back to 1 MiB after the commit, and stays at that.
  ImportRows(1000, 20000);
  ASSERT_EQ(Run({"history", file, "--prune-before", "2100-01-01"}).exit, 0);
  EXPECT_EQ(fs::file_size(journal), kMiB);
  EXPECT_TRUE(HeaderIsZero());
  ImportRows(100000, 1);
  EXPECT_EQ(fs::file_size(journal), kMiB);
  EXPECT_TRUE(HeaderIsZero());
  EXPECT_EQ(Records(), "records: 20003\n");
}

TEST_F(Journal, AChangeCutOffIsPlayedBackByTheNextCommandAndItsJournalRemoved) {
  ASSERT_EQ(Run({"create", file}).exit, 0);
  ImportRows(1, 3000);
  const std::string before = rmtest::ReadBytes(file);

  // A program that ends in the middle of a change, as one killed would: its
  // small cache sends changed pages into the file before the commit.
  const pid_t child = rmtest::Spawn([&] {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return 1;
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode = PERSIST; PRAGMA cache_size = 1; BEGIN; DELETE FROM record",
                                nullptr, nullptr, nullptr);
    ::_exit(rc == SQLITE_OK ? 0 : 2);  // no commit, no rollback, no close
  });
  ASSERT_EQ(rmtest::WaitExit(child), 0);
  ASSERT_NE(rmtest::ReadBytes(file), before) << "the change must be half made in the file itself";
  ASSERT_TRUE(fs::exists(journal));
  EXPECT_EQ(rmtest::ReadBytes(journal).substr(0, 8), std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8));

  EXPECT_EQ(Records(), "records: 3000\n");
  EXPECT_FALSE(fs::exists(journal)) << "played back, the journal is removed";
  EXPECT_EQ(rmtest::IntegrityCheck(file), "ok");
}

}  // namespace

// Keyed files built in a private folder beside their destination: when
// someone who may write the destination's folder renames that private folder
// away and puts a link to another folder in its place, the build fails or
// finishes in its own file, and never writes, makes or removes anything in
// the other folder; a backup made there of a file in write-ahead-log mode is
// marked for the rollback journal without SQLite making a log by name.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/sqlite/file_names.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"
#include "platform/recordmanager/sqlite/sqlite_schema.h"
#include "platform/recordmanager/tests/rm_test_support.h"
#include "record/address_record.h"

namespace {

namespace fs = std::filesystem;
using rm::sqlite::Database;
using rm::sqlite::PrivateBuild;

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Puts a link to `elsewhere` where the build's private folder stood.
void SwapForALink(const std::string& folder, const std::string& privateName, const std::string& elsewhere) {
  fs::rename(folder + "/" + privateName, folder + "/moved-away");
  fs::create_symlink(elsewhere, folder + "/" + privateName);
}

TEST(PrivateBuild, APrivateFolderSwappedForALinkIsNeverWrittenThrough) {
  rmtest::TempDir dir;
  const std::string elsewhere = dir.File("elsewhere");
  fs::create_directory(elsewhere);
  rmtest::MakeAddressFile(elsewhere + "/kept.dat", {rmtest::Address("1")});
  const std::vector<std::string> before = Listing(elsewhere);
  const std::string kept = ReadBytes(elsewhere + "/kept.dat");

  for (const bool afterOpening : {false, true}) {
    SCOPED_TRACE(afterOpening ? "swapped once the file is open" : "swapped before the file is opened");
    const std::string folder = dir.File(afterOpening ? "after" : "before");
    fs::create_directory(folder);
    {
      PrivateBuild build;
      ASSERT_EQ(build.Locate(folder + "/new.dat"), rm::kOk);
      ASSERT_EQ(build.Begin("creating", 0666), rm::kOk);
      const std::string privateName = fs::path(build.Path()).parent_path().filename().string();
      Database db;
      if (!afterOpening) {
        SwapForALink(folder, privateName, elsewhere);
        // SQLite refuses a path with a link in any part of it.
        EXPECT_EQ(build.Open(db) & 0xff, SQLITE_CANTOPEN);
      } else {
        ASSERT_EQ(build.Open(db), SQLITE_OK);
        SwapForALink(folder, privateName, elsewhere);
        const int created = rm::sqlite::CreateSchema(db, AddressFileDefinition());
        db.Close();
        if (created == SQLITE_OK) {
          // Finished in its own file, which the folders held open find.
          EXPECT_EQ(build.MoveIntoPlace(PrivateBuild::Onto::kFreeName), rm::kOk);
          EXPECT_EQ(rmtest::IntegrityCheck(folder + "/new.dat"), "ok");
        }
      }
    }
    EXPECT_EQ(Listing(elsewhere), before);
    EXPECT_EQ(ReadBytes(elsewhere + "/kept.dat"), kept);
    // What the build left is the emptied folder renamed away, and the link.
    EXPECT_TRUE(fs::is_empty(folder + "/moved-away"));
  }
}

TEST(PrivateBuild, ABackupOfAFileInWriteAheadLogModeCarriesTheRollbackJournal) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {rmtest::Address("1"), rmtest::Address("2")});
  // An earlier version's station holds the file in that mode, with a change
  // still in the log.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  const char* inLog = "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; DELETE FROM record WHERE id = 2";
  ASSERT_EQ(sqlite3_exec(holder, inLog, nullptr, nullptr, nullptr), SQLITE_OK);
  fs::create_directory(dir.File("backups"));
  const std::string copy = dir.File("backups/b.dat");
  EXPECT_EQ(rm::BackupKeyedFile(path, copy).status, rm::kOk);
  sqlite3_close(holder);
  EXPECT_EQ(ReadBytes(copy).substr(18, 2), std::string("\x01\x01", 2));
  EXPECT_EQ(Listing(dir.File("backups")), std::vector<std::string>{"b.dat"});
  EXPECT_EQ(rmtest::IntegrityCheck(copy), "ok");
  // The change still in the log is in the copy.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  int rows = -1;
  sqlite3_exec(
      db, "SELECT count(*) FROM record",
      [](void* out, int, char** values, char**) {
        *static_cast<int*>(out) = std::atoi(values[0]);
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(rows, 1);
}

}  // namespace

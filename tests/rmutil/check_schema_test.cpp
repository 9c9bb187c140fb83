// rmutil check on address files into whose schema something was planted: one
// finding of the whole file per object, and exit status 3.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

// A clean address: every field filled, a ZIP code of its state.
const std::string kRecord = std::string("     1") + "CUSTOMER 1                    " + "CUST  " +
                            "1 MAIN ST               " + std::string(24, ' ') + "SPRINGFIELD     " + "IL" +
                            "62701  " + "0";

class CheckSchema : public ::testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args) {
    return RunCommand(CommandLine(RMUTIL_PATH, args), dir_.path().string());
  }

  // An address file of one clean record, with its history, and `sql` run on
  // it by a connection of the planter's own.
  std::string PlantedFile(const std::string& sql) {
    const std::string file = dir_.File("a.dat");
    WriteBytes(dir_.File("records"), kRecord + "\n");
    EXPECT_EQ(Run({"create", file}).exit, 0);
    EXPECT_EQ(Run({"load", file, dir_.File("records")}).exit, 0);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return file;
  }

  TempDir dir_;
};

TEST_F(CheckSchema, EachPlantedObjectIsAFindingOfTheWholeFile) {
  struct Case {
    const char* sql;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"CREATE TRIGGER wipe AFTER INSERT ON change_history BEGIN DELETE FROM change_history; END",
       {"Schema: trigger \"wipe\" on \"change_history\" is not part of the keyed file: someone else put it there"}},
      {"CREATE TABLE stolen (x); CREATE VIEW everyone AS SELECT data FROM record",
       {"Schema: table \"stolen\" is not part of the keyed file: someone else put it there",
        "Schema: view \"everyone\" is not part of the keyed file: someone else put it there"}},
      {"DROP INDEX change_history_key",
       {"Schema: index \"change_history_key\" on \"change_history\" is missing from the keyed file"}},
  };
  for (const Case& c : cases) {
    const std::string file = PlantedFile(c.sql);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    const std::size_t n = c.lines.size();
    expected += "1 record checked, " +
                (n == 0 ? std::string("nothing found") : std::to_string(n) + (n == 1 ? " finding" : " findings")) + "\n";
    const RunResult r = Run({"check", file});
    EXPECT_EQ(r.out, expected) << c.sql;
    EXPECT_EQ(r.exit, n == 0 ? 0 : 3) << c.sql << r.err;
    std::filesystem::remove(file);
  }
}

// A file whose own tables are defined otherwise, or carry an index of
// someone else's, is not opened at all.
TEST_F(CheckSchema, AFileWhoseOwnTableIsAlteredCannotBeChecked) {
  for (const char* sql : {"ALTER TABLE record ADD COLUMN shout GENERATED ALWAYS AS (upper(data)) VIRTUAL",
                          "CREATE INDEX by_length ON record (length(data))"}) {
    const std::string file = PlantedFile(sql);
    const RunResult r = Run({"check", file});
    EXPECT_EQ(r.exit, 1) << sql;
    EXPECT_EQ(r.out, "") << sql;
    EXPECT_NE(r.err.find("(status 30)"), std::string::npos) << r.err;
    std::filesystem::remove(file);
  }
}

TEST_F(CheckSchema, NamesReachTheTerminalAsTextAndCsvGivesARowEach) {
  const std::string file = PlantedFile("CREATE TABLE \"x\x1b]0;owned\x07\x1b[2J\" (a)");
  RunResult r = Run({"check", file});
  EXPECT_EQ(r.exit, 3);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
  r = Run({"check", file, "--csv"});
  EXPECT_EQ(r.exit, 3);
  EXPECT_NE(r.out.find("\n,Schema,\"table \"\"x"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "1 record checked, 1 finding\n");
}

}  // namespace

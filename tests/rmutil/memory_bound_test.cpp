// rmutil within its memory bound whatever a CSV file, a keyed file's row or
// a server sends: each hostile case runs the built program under an address
// space limit (prlimit), on a file and on the test server. A command that
// held a whole line, listing or value of the input would die of it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/recordmanager/tests/rm_test_support.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/run_command.h"

namespace {

using namespace rmtest;

// Far above what any command needs (some 20 MB on a file, more with the
// server's libraries), far below what the inputs here would take whole.
constexpr long kAddressSpace = 160L << 20;

const std::string kHeader = "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\n";

// SQL for each store: `file` on the SQLite database, `server` on the server
// with %s standing for the keyed file's schema.
struct StoreSql {
  std::string file, server;
};

class MemoryBound : public ::testing::TestWithParam<Store> {
 protected:
  MemoryBound() : names_(GetParam()) {}

  // AddressSanitizer reserves terabytes of address space for itself: its
  // build runs each case for what it answers, without the limit.
  RunResult Run(const std::vector<std::string>& args) {
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;
#else
    const std::string limit = "prlimit --as=" + std::to_string(kAddressSpace) + " ";
#endif
    return RunCommand(limit + CommandLine(RMUTIL_PATH, args), dir_.path().string());
  }

  // An address file holding customers 1 and 2, inserted by rmutil, so that
  // each has one history entry.
  std::string TwoCustomers() {
    const std::string file = names_.New("bound");
    EXPECT_EQ(Run({"create", file}).exit, 0);
    WriteBytes(dir_.File("two.csv"), kHeader + "1,ONE,,,,,,,\n2,TWO,,,,,,,\n");
    const RunResult r = Run({"import-csv", file, dir_.File("two.csv")});
    EXPECT_EQ(r.exit, 0) << r.err;
    return file;
  }

  void Sql(const std::string& file, const StoreSql& sql) {
    if (GetParam() == Store::kFile) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
      char* error = nullptr;
      const int rc = sqlite3_exec(db, sql.file.c_str(), nullptr, nullptr, &error);
      EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(db);
      return;
    }
    std::string text = sql.server;
    for (std::size_t at; (at = text.find("%s")) != std::string::npos;)
      text.replace(at, 2, "\"" + pgtest::FileOf(file) + "\"");
    EXPECT_EQ(pgtest::Sql(pgtest::Uri(), text), "");
  }

  // `bytes` of the letter L, in each store's SQL.
  static StoreSql Letters(long bytes) {
    const std::string n = std::to_string(bytes);
    return {"replace(hex(zeroblob(" + n + ")), '00', 'L')", "repeat('L', " + n + ")"};
  }

  Names names_;
  TempDir dir_;
};

// Each case a CSV file whose lines a reader that held them whole would hold
// in memory many times over; each is a faulty line, and the lines after it
// are read and named as any other.
TEST_P(MemoryBound, HostileCsvLinesAreFaultyLinesReadInBoundedMemory) {
  const std::string file = TwoCustomers();
  const std::string next = "7,SEVEN,,,,,,,,\n";  // one field too many
  const std::string nextFault = "line 4: 10 fields, expected at most 9";
  struct Case {
    const char* what;
    std::string line;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"20 MiB of commas", std::string(20 << 20, ',') + "\n", "line 3: a row longer than 1048576 bytes"},
      {"a million commas, under the length bound", std::string(1000000, ',') + "\n",
       "line 3: 1000001 fields, expected at most 9"},
      {"a quoted field of 20 MiB over lines", "5,\"" + std::string(10 << 20, 'x') + "\n" + std::string(10 << 20, 'y') +
                                                  "\",,,,,,,\n", "line 3: a row longer than 1048576 bytes"},
      {"20 MiB of fields of one byte", [] {
         std::string row;
         while (row.size() < (20u << 20)) row += "x,";
         return row + "x\n";
       }(), "line 3: a row longer than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir_.File("in.csv"), kHeader + "3,THREE,,,,,,,\n" + c.line + next);
    const RunResult r = Run({"import-csv", file, dir_.File("in.csv")});
    EXPECT_EQ(r.exit, 1);
    const std::string where = "rmutil: " + file + ": " + dir_.File("in.csv") + ", ";
    // The quoted case's rows after it begin on a later line.
    const std::string after = c.line.find('\"') == std::string::npos ? nextFault : "line 5: 10 fields, expected at most 9";
    EXPECT_EQ(r.err, where + c.fault + "\n" + where + after + "\n");
  }
  EXPECT_NE(Run({"stat", file}).out.find("records: 2"), std::string::npos);  // nothing was imported
}

// A customer with more entries than the limit holds as a list: the named
// customers' listing streams as the whole history's does.
TEST_P(MemoryBound, AListingOfOneCustomerStreamsWhateverItsLength) {
  const std::string file = TwoCustomers();
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kEntries = 20000;  // no limit to show; the merge checked
#else
  constexpr long kEntries = 400000;
#endif
  const std::string copies =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kEntries) +
      ") INSERT INTO %schange_history (key0, at, operation, login, host, program, before, after) "
      "SELECT key0, at, operation, login, host, program, before, after FROM %schange_history, n "
      "WHERE sequence = (SELECT min(sequence) FROM %schange_history)";
  std::string fileSql = copies;
  for (std::size_t at; (at = fileSql.find("%s")) != std::string::npos;) fileSql.erase(at, 2);
  std::string serverSql = copies;
  for (std::size_t at; (at = serverSql.find("%schange")) != std::string::npos;) serverSql.replace(at, 2, "%s.");
  // As the server's autovacuum would after so many rows; unplanned, each
  // batch of the listing would sort the whole table.
  Sql(file, {fileSql, serverSql + "; ANALYZE %s.change_history"});

  for (const std::vector<std::string>& args : {std::vector<std::string>{"history", file, "1"},
                                               {"history", file, "2", "1", "--csv"}}) {
    SCOPED_TRACE(args.back());
    const RunResult r = Run(args);
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string heading = args.back() == "--csv" ? ",1,insert," : "[     1]  insert";
    long count = 0;
    for (std::size_t at = 0; (at = r.out.find(heading, at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, kEntries + 1);
  }
}

// A history row written by hand (a role with INSERT on the history table,
// or SQL on the file): its names and records show cut, with the mark, and a
// value longer than a file's store reads refuses the read rather than
// filling memory.
TEST_P(MemoryBound, HandWrittenHistoryValuesShowCutWithTheirMark) {
  const std::string file = TwoCustomers();
  // Within a file's bound on values, and on the server far past the limit.
  const long huge = GetParam() == Store::kFile ? 512L << 10 : 128L << 20;
  const StoreSql letters = Letters(huge);
  Sql(file, {"UPDATE change_history SET login = " + letters.file + ", host = " + letters.file +
                 ", after = CAST(after || 'MORE' AS BLOB) WHERE key0 = X'202020202031'",
             "UPDATE %s.change_history SET login = " + letters.server + ", host = " + letters.server +
                 ", after = after || '\\x4d4f5245'::bytea WHERE key0 = '\\x202020202031'::bytea"});
  const std::string cut = std::string(256, 'L') + "[cut]";

  const RunResult text = Run({"history", file, "1"});
  ASSERT_EQ(text.exit, 0) << text.err;
  EXPECT_NE(text.out.find("  by " + cut + "@" + cut + " (rmutil import-csv)\n"), std::string::npos) << text.out.substr(0, 700);
  EXPECT_NE(text.out.find("    CreditCode: [cut]\n"), std::string::npos) << text.out.substr(0, 700);
  const RunResult csv = Run({"history", file, "--csv"});
  ASSERT_EQ(csv.exit, 0) << csv.err;
  EXPECT_NE(csv.out.find(",1,insert," + cut + "," + cut + ",rmutil import-csv,"), std::string::npos);
  EXPECT_NE(csv.out.find(",,[cut]\r\n"), std::string::npos);

  if (GetParam() == Store::kFile) {
    Sql(file, {"UPDATE change_history SET login = " + Letters(2L << 20).file, ""});
    const RunResult refused = Run({"history", file});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  }
}

// A record's row holding far more than a record: every reading command ends
// with one line naming the file, within the bound.
TEST_P(MemoryBound, ARecordRowLongerThanARecordIsRefusedByEveryReader) {
  const std::string file = TwoCustomers();
  const long huge = GetParam() == Store::kFile ? 2L << 20 : 128L << 20;
  const StoreSql letters = Letters(huge);
  Sql(file, {"UPDATE record SET data = CAST(" + letters.file + " AS BLOB) WHERE k0 = X'202020202032'",
             "UPDATE %s.record SET data = convert_to(" + letters.server + ", 'UTF8') "
             "WHERE k0 = '\\x202020202032'::bytea"});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dump", file}, {"export-csv", file}, {"check", file},
        {"copy", file, names_.New("copy")}}) {
    SCOPED_TRACE(args.front());
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_LT(r.out.size(), 4096u);
  }
}

// A head that claims four billion records: check makes room for those it
// reads, not for those claimed, and reports what it finds.
TEST_P(MemoryBound, ACountInTheHeadIsNoReasonToMakeRoom) {
  const std::string file = TwoCustomers();
  Sql(file, {"UPDATE keyed_file SET record_count = 4000000000", "UPDATE %s.keyed_file SET record_count = 4000000000"});
  const RunResult r = Run({"check", file});
  EXPECT_EQ(r.exit, 3) << r.err;
  EXPECT_NE(r.out.find("[     2]"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Stores, MemoryBound, ::testing::Values(Store::kFile, Store::kServer), StoreName);

}  // namespace

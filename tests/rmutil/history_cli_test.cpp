// rmutil history as its users run it, on a file and on the server.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rmtest;

// The exit status is -1 when the command did not end through a normal exit; out and err hold the
// whole of what rmutil wrote to each stream.
struct Result {
  int exit;
  std::string out, err;
};

// names_ is built from the store under test, and each test takes its files from names_.New, so
// every test below runs once per store named in the instantiation.
class HistoryCli : public ::testing::TestWithParam<Store> {
 protected:
  HistoryCli() : names_(GetParam()) {}

  // Each argument is wrapped in single quotes so that blanks and '*' (as in "* 1") reach rmutil as
  // one argument, untouched by the shell; both streams go to files in dir_ and are read back, so
  // each call overwrites the last call's output.
  Result Run(const std::vector<std::string>& args) {
    std::string command = RMUTIL_PATH;
    for (const auto& a : args) command += " '" + a + "'";
    command += " > '" + dir_.File("out") + "' 2> '" + dir_.File("err") + "'";
    // std::system returns a wait status, not the exit code; WIFEXITED and WEXITSTATUS unpack it.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(dir_.File("out")), ReadBytes(dir_.File("err"))};
  }
  // Written in binary so that the CRLF line ends reach rmutil as given; every call reuses in.csv,
  // overwriting the previous text.
  std::string Csv(const std::string& text) {
    const std::string path = dir_.File("in.csv");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The output with every time shown as "T", since the clock moves.
  static std::string Timeless(const std::string& text) {
    // For example "2026-01-01 10:00:00 UTC  [  1001]" becomes "T UTC  [  1001]", so whole listings
    // can be compared exactly.
    return std::regex_replace(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"), "T");
  }

  Names names_;
  TempDir dir_;
};

// CustNo 1001 is stored right-justified in six characters, which is why the listings show "[
// 1001]".
const std::string kRows =
    "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n"
    "1001,ACME CORP,ACME,1 MAIN ST,,SPRINGFIELD,IL,62701,1\r\n"
    "1002,BOLT INC,BOLT,2 ELM ST,,PEORIA,IL,61601,2\r\n";

TEST_P(HistoryCli, ShowsWhoChangedWhatAsFieldsTextAndCsv) {
  const std::string file = names_.New("cli");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  ASSERT_EQ(Run({"import-csv", file, Csv(kRows)}).exit, 0);
  {
    // The update is made under a different author (ann at depot1, program NA), so that the listing
    // shows two authors: rmutil's own station for the insert and this one for the update.
    auto manager = rm::MakeRecordManager(rm::ChangeAuthor{"NA", "ann", "depot1"});
    Station s(*manager);
    ASSERT_EQ(s.Open(file), rm::kOk);
    ASSERT_EQ(s.Get(rm::kGetEqual, 0, "  1001"), rm::kOk);
    std::string changed = s.Record();
    // City begins at byte 90 (6 + 30 + 6 + 24 + 24) and is 16 bytes wide, so only City changes and
    // the update lists that one field.
    changed.replace(90, 16, Pad("DECATUR", 16));
    ASSERT_EQ(s.Put(rm::kUpdate, changed), rm::kOk);
  }
  // rmutil records its own runs under this station's login and host, so the insert line is
  // expected under them.
  const rm::ChangeAuthor me = rm::ThisStation("");
  const std::string by = me.login + "@" + me.host;

  Result text = Run({"history", file, "1001"});
  EXPECT_EQ(text.exit, 0) << text.err;
  EXPECT_EQ(Timeless(text.out),
            "T UTC  [  1001]  insert  by " + by +
                " (rmutil import-csv)\n"
                "    CustNo: 1001\n    Name: ACME CORP\n    AbbrevName: ACME\n    Address1: 1 MAIN ST\n"
                "    Address2:\n    City: SPRINGFIELD\n    State: IL\n    Zip: 62701\n    CreditCode: 1\n"
                "T UTC  [  1001]  update  by ann@depot1 (NA)\n"
                "    City: SPRINGFIELD -> DECATUR\n");

  // Several customers merge oldest first; the whole file is the same here.
  const std::string both = Run({"history", file, "1002", "1001"}).out;
  // With only two customers in the file, naming both must give exactly the whole-file listing.
  EXPECT_EQ(both, Run({"history", file}).out);
  // Entries are merged by time rather than grouped per customer: 1001's insert, then 1002's
  // insert, then 1001's update.
  EXPECT_LT(both.find("[  1001]  insert"), both.find("[  1002]  insert")) << both;
  EXPECT_LT(both.find("[  1002]  insert"), both.find("[  1001]  update")) << both;

  Result csv = Run({"history", file, "1001", "--csv"});
  EXPECT_EQ(csv.exit, 0);
  std::istringstream lines(Timeless(csv.out));
  std::string header, insert, update, extra;
  std::getline(lines, header);
  std::getline(lines, insert);
  std::getline(lines, update);
  EXPECT_FALSE(std::getline(lines, extra));
  // Each field has a before and an after column; only the header's first 80 characters are pinned.
  EXPECT_EQ(header.substr(0, 80), "Time,CustNo,Operation,Login,Host,Program,CustNo before,CustNo after,Name before,");
  EXPECT_EQ(update, "T,1001,update,ann,depot1,NA,1001,1001,ACME CORP,ACME CORP,ACME,ACME,1 MAIN ST,1 MAIN ST,,,"
                    "SPRINGFIELD,DECATUR,IL,IL,62701,62701,1,1\r");

  // A date alone and a full date-time with T and Z are both accepted; a date in 1999 lets every
  // entry through.
  EXPECT_EQ(Run({"history", file, "--since", "2999-01-01"}).out, "");
  EXPECT_EQ(Run({"history", file, "--since", "1999-12-31T23:59:59Z"}).out, Run({"history", file}).out);

  // Three entries are removed: the two inserts and the one update.
  Result pruned = Run({"history", file, "--prune-before", "2999-01-01"});
  EXPECT_EQ(pruned.exit, 0);
  EXPECT_EQ(pruned.out, "3 history entries before 2999-01-01 00:00:00 UTC removed\n");
  EXPECT_EQ(Run({"history", file}).out, "");
  EXPECT_NE(Run({"stat", file}).out.find("records: 2"), std::string::npos);  // the records stay
}

// Bytes a terminal acts on, and line breaks, in a record (written by load,
// another program or SQL): the listing shows them as \xNN, so that an entry
// is exactly its lines; the CSV keeps them, as data.
TEST_P(HistoryCli, ControlBytesShowEscapedInTheListingAndStayInTheCsv) {
  const std::string file = names_.New("controls");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  // The second, third and fourth arguments fill CustNo, AbbrevName and Name, as the expected
  // listing shows.
  std::string record = Address("\x07" "12", "AB\x1B[2J", "NAME\n[   666]  insert");
  record.replace(90, 4, "\x9B" "2J\r");  // City: CSI in code page 437 is a cent sign
  std::ofstream(dir_.File("in"), std::ios::binary) << record;
  ASSERT_EQ(Run({"load", file, dir_.File("in")}).exit, 0);

  // In the listing, 0x07, ESC, LF and CR appear as \x07, \x1B, \x0A and \x0D, while 0x9B is
  // translated to its UTF-8 cent sign rather than escaped.
  const Result text = Run({"history", file});
  ASSERT_EQ(text.exit, 0) << text.err;
  const std::string by = rm::ThisStation("").login + "@" + rm::ThisStation("").host;
  EXPECT_EQ(Timeless(text.out), "T UTC  [   \\x0712]  insert  by " + by +
                                    " (rmutil load)\n"
                                    "    CustNo: \\x0712\n"
                                    "    Name: NAME\\x0A[   666]  insert\n"
                                    "    AbbrevName: AB\\x1B[2J\n    Address1:\n    Address2:\n"
                                    "    City: \xC2\xA2" "2J\\x0D\n    State:\n    Zip:\n    CreditCode:\n");

  const std::string csv = Run({"history", file, "--csv"}).out;
  // In the CSV the same bytes stay raw; the field holding a line break is quoted.
  EXPECT_NE(csv.find(",\x07" "12,insert,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",\"NAME\n[   666]  insert\","), std::string::npos) << csv;
  EXPECT_NE(csv.find(",AB\x1B[2J,"), std::string::npos) << csv;
}

// A temporary customer number is spelt as the export spells it ("* 1", no
// trailing blanks) in the history's CSV, so that the two join on CustNo.
TEST_P(HistoryCli, ATemporaryNumberIsSpeltAsTheExportSpellsIt) {
  const std::string file = names_.New("temporary");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  ASSERT_EQ(Run({"import-csv", file, Csv("CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n"
                                         "* 1,TEMP,,,,,,,\r\n")})
                .exit,
            0);
  const std::string exported = Run({"export-csv", file}).out;
  const std::string history = Run({"history", file, "--csv"}).out;
  ASSERT_NE(exported.find("\r\n* 1,TEMP,"), std::string::npos) << exported;
  EXPECT_NE(history.find(",* 1,insert,"), std::string::npos) << history;
  // An insert has no "before" values, so CustNo before is empty and CustNo after is "* 1"; Name
  // before is empty and Name after is TEMP.
  EXPECT_NE(history.find(",,* 1,,TEMP,"), std::string::npos) << history;
  // Naming "* 1" on the command line selects that customer's entries, which here are all of them.
  EXPECT_EQ(Run({"history", file, "* 1", "--csv"}).out, history);
}

// A listing with nothing in it says so on standard error, naming the
// customers without entries; the status stays 0 and the output as it was.
TEST_P(HistoryCli, NoEntriesAreSaidOnStandardError) {
  const std::string file = names_.New("none");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  ASSERT_EQ(Run({"import-csv", file, Csv(kRows)}).exit, 0);
  // The CSV's header line is kept even where no entries follow, as the "1003 --csv" case expects.
  const std::string header = Run({"history", file, "--csv"}).out.substr(0, 5);
  ASSERT_EQ(header, "Time,");
  struct Case {
    std::vector<std::string> args;
    std::string out, err;  // the output's start; standard error whole
  };
  // Customers without entries are named once each, in ascending order: 1004, 1001, 1003, 1003
  // yields "1003, 1004".
  const std::vector<Case> cases = {
      {{"1003"}, "", "rmutil: no history entries for customer 1003\n"},
      {{"1004", "1001", "1003", "1003"},
       "T UTC  [  1001]  insert",
       "rmutil: no history entries for customers 1003, 1004\n"},
      {{"1003", "--csv"}, header, "rmutil: no history entries for customer 1003\n"},
      {{"1001", "--since", "2999-01-01"},
       "",
       "rmutil: no history entries for customer 1001 since 2999-01-01 00:00:00 UTC\n"},
      {{"--since", "2999-01-01"}, "", "rmutil: no history entries since 2999-01-01 00:00:00 UTC\n"},
      {{"1001"}, "T UTC  [  1001]  insert", ""},
      {{}, "T UTC  [  1001]  insert", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"history", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.exit, 0) << shown;
    // Only the start of the output is compared; an empty expected start requires the whole output
    // to be empty.
    EXPECT_EQ(Timeless(r.out).substr(0, c.out.size()), c.out) << shown;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "") << shown;
    }
    EXPECT_EQ(r.err, c.err) << shown;
  }
  // Pruning everything leaves a file with no entries at all, which is reported without naming
  // customers.
  Run({"history", file, "--prune-before", "2999-01-01"});
  EXPECT_EQ(Run({"history", file}).err, "rmutil: no history entries\n");
}

TEST_P(HistoryCli, WrongUseAnswers2AndFailuresAnswer1) {
  const std::string file = names_.New("usage");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  // Wrong use, in order: no FILE; month 13; 30 February; a blank in place of T; hour 24;
  // --prune-before without its date; pruning combined with a customer or with --csv; and a
  // seven-digit customer number, longer than the six-character CustNo.
  const std::vector<std::vector<std::string>> wrong = {
      {"history"},
      {"history", file, "--since", "2026-13-01"},
      {"history", file, "--since", "2026-02-30"},
      {"history", file, "--since", "2026-12-12 10:00:00"},
      {"history", file, "--since", "2026-12-12T24:00:00"},
      {"history", file, "--prune-before"},
      {"history", file, "--prune-before", "2026-01-01", "1001"},
      {"history", file, "--prune-before", "2026-01-01", "--csv"},
      {"history", file, "1234567"},
  };
  for (const auto& args : wrong) EXPECT_EQ(Run(args).exit, 2) << args.back();
  // A file that cannot be opened is a failure (status 1), not wrong use.
  EXPECT_EQ(Run({"history", names_.New("missing")}).exit, 1);
  EXPECT_EQ(Run({"history", file, "--since", "2026-12-12T10:00:00"}).exit, 0);
}

// The same suite runs once against the file store and once against the server.
INSTANTIATE_TEST_SUITE_P(Stores, HistoryCli, ::testing::Values(Store::kFile, Store::kServer), StoreName);

// The same fixture, instantiated for the file store only, because these tests work with the file
// itself: direct SQLite access and a record layout of their own.
class HistoryOnFile : public HistoryCli {};

// A file made by rmutil create before the history: it works as before and
// gains its history with its first write.
TEST_P(HistoryOnFile, AFileFromBeforeTheHistoryGainsOneOnItsFirstWrite) {
  const std::string file = names_.New("before");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // Dropping change_history leaves the file as rmutil create made it before there was a history.
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE change_history", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  EXPECT_EQ(Run({"stat", file}).exit, 0);
  Result none = Run({"history", file});
  EXPECT_EQ(none.exit, 0);
  EXPECT_EQ(none.out, "");
  ASSERT_EQ(Run({"import-csv", file, Csv(kRows)}).exit, 0);
  Result after = Run({"history", file});
  EXPECT_NE(after.out.find("[  1001]  insert"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("[  1002]  insert"), std::string::npos) << after.out;
  // The change_history table recreated by the first write must leave the SQLite file sound.
  EXPECT_EQ(IntegrityCheck(file), "ok");
}

// Another keyed file's records show as escaped bytes.
TEST_P(HistoryOnFile, AnotherKeyedFileShowsItsRecordsAsBytes) {
  const std::string file = names_.New("bytes");
  // A four-byte record with a two-byte key at offset 0, so the listing cannot use the address
  // fields and shows whole records as bytes.
  ASSERT_EQ(Run({"create", file, "--record-length", "4", "--key", "0:2"}).exit, 0);
  // The bytes a, b, 0x01 and a backslash; the backslash is shown doubled so that it cannot be
  // mistaken for the start of an escape.
  std::ofstream(dir_.File("in"), std::ios::binary) << "ab\x01\\";
  ASSERT_EQ(Run({"load", file, dir_.File("in")}).exit, 0);
  const std::string out = Timeless(Run({"history", file, "ab"}).out);
  EXPECT_EQ(out.substr(out.find('[')), "[ab]  insert  by " + rm::ThisStation("").login + "@" +
                                           rm::ThisStation("").host + " (rmutil load)\n    after:  ab\\x01\\\\\n");
}

// Only the file store is listed, so HistoryOnFile's tests never run against the server.
INSTANTIATE_TEST_SUITE_P(Stores, HistoryOnFile, ::testing::Values(Store::kFile), StoreName);

}  // namespace

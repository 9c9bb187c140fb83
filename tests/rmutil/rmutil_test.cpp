// rmutil as its users run it: the built binary on files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/recordmanager/tests/rm_test_support.h"
#include "tests/support/run_command.h"

namespace {

using rmtest::Address;

class Rmutil : public ::testing::Test {
 protected:
  // Runs rmutil with `args` (no quotes needed inside them), standard input
  // from `input` when given.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    return RunCommand(CommandLine(RMUTIL_PATH, args), dir.path().string(), input);
  }
  std::string File(const std::string& name) { return dir.File(name); }
  // The faulty files of FaultyFiles, each imported into `file`, an empty
  // address file.
  void ImportsNothingAndNamesEveryFaultyLine(const std::string& file);

  rmtest::TempDir dir;
};

const std::string kHeader = "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n";

TEST_F(Rmutil, CreateLoadStatAndDumpInBothKeyOrders) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  WriteBytes(File("in"), Address("30", "BOLT", "c") + "\n" + Address("10", "ACME", "a") + "\n" + Address("20", "ACME", "b") +
                        "\n" + Address("5", "ACME", "d"));  // the last newline may be missing
  ASSERT_EQ(Run({"load", file, File("in")}).exit, 0);

  RunResult stat = Run({"stat", file});
  EXPECT_EQ(stat.exit, 0);
  EXPECT_EQ(stat.out,
            "record length: 116\npage size: 4096\nkeys: 2\nkey 0: offset 0, length 6, unique\n"
            "key 1: offset 36, length 6, duplicates\nrecords: 4\n");

  EXPECT_EQ(Run({"dump", file}).out, Address("5", "ACME", "d") + "\n" + Address("10", "ACME", "a") + "\n" +
                                         Address("20", "ACME", "b") + "\n" + Address("30", "BOLT", "c") + "\n");
  EXPECT_EQ(Run({"dump", file, "--key", "1"}).out, Address("10", "ACME", "a") + "\n" + Address("20", "ACME", "b") +
                                                       "\n" + Address("5", "ACME", "d") + "\n" +
                                                       Address("30", "BOLT", "c") + "\n");
}

TEST_F(Rmutil, AnyKeyedFileLoadsRecordsWithoutNewlinesFromStandardInput) {
  const std::string file = File("g.dat");
  ASSERT_EQ(Run({"create", file, "--record-length", "5", "--key", "3:2:dup", "--key", "0:3"}).exit, 0);
  // Binary records, one beginning with a newline byte.
  WriteBytes(File("in"), "abcZZ" "\x01" "bbZZ" "\nxyAA");
  ASSERT_EQ(Run({"load", file}, File("in")).exit, 0);
  EXPECT_EQ(Run({"stat", file}).out,
            "record length: 5\npage size: 4096\nkeys: 2\nkey 0: offset 3, length 2, duplicates\n"
            "key 1: offset 0, length 3, unique\nrecords: 3\n");
  EXPECT_EQ(Run({"dump", file}).out, std::string("\nxyAA\n" "abcZZ\n" "\x01" "bbZZ\n"));
}

TEST_F(Rmutil, CsvRoundTripKeepsQuotesCommasLineBreaksAndCodePage437) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  const std::string csv = kHeader +
                          "42,\"M\xC3\xBCller, \"\"Hans\"\"\",M\xC3\x9C\x4CL,\"Line one, line two\",,Z\xC3\xBCrich,ZH,8001,1\r\n"
                          "* 3,Temporary,TEMP,\xE2\x94\x80\xE2\x94\x80,,,,,\r\n"
                          "7,\" Leading blank\",ACME,,,,,,2\r\n";
  WriteBytes(File("in.csv"), csv);
  RunResult imported = Run({"import-csv", file, File("in.csv"), "--keep-case"});
  ASSERT_EQ(imported.exit, 0) << imported.err;

  // Stored in code page 437: ü is 0x81, Ü 0x9A, ─ 0xC4.
  const std::string dump = Run({"dump", file}).out;
  EXPECT_NE(dump.find("    42M\x81ller, \"Hans\""), std::string::npos);
  EXPECT_NE(dump.find("M\x9ALL  "), std::string::npos);
  EXPECT_NE(dump.find("* 3   Temporary"), std::string::npos);

  // Exported in key order, customer numbers trimmed; quotes only where needed.
  const std::string expected = kHeader +
                               "7,\" Leading blank\",ACME,,,,,,2\r\n"
                               "42,\"M\xC3\xBCller, \"\"Hans\"\"\",M\xC3\x9C\x4CL,\"Line one, line two\",,Z\xC3\xBCrich,ZH,8001,1\r\n"
                               "* 3,Temporary,TEMP,\xE2\x94\x80\xE2\x94\x80,,,,,\r\n";
  RunResult exported = Run({"export-csv", file});
  ASSERT_EQ(exported.exit, 0) << exported.err;
  EXPECT_EQ(exported.out, expected);
  EXPECT_EQ(Run({"export-csv", file, "--key", "1"}).out.substr(kHeader.size(), 2), "7,");

  // What was exported imports to the same records.
  WriteBytes(File("again.csv"), exported.out);
  ASSERT_EQ(Run({"create", File("b.dat")}).exit, 0);
  ASSERT_EQ(Run({"import-csv", File("b.dat"), File("again.csv"), "--keep-case"}).exit, 0);
  EXPECT_EQ(Run({"dump", File("b.dat")}).out, dump);
}

TEST_F(Rmutil, ABadRowRefusesTheWholeImport) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  WriteBytes(File("first.csv"), kHeader + "1,First,AAA,,,,,,\r\n");
  ASSERT_EQ(Run({"import-csv", file, File("first.csv")}).exit, 0);
  const std::string before = Run({"dump", file}).out;

  const std::pair<std::string, std::string> bad[] = {
      {"2,Two,,,,,,,\r\n3,,,,,,,,\r\n1,Again,,,,,,,\r\n", ", line 4: duplicate customer number 1\n"},
      {"2,Two,,,,,,,\r\n2,Two again,,,,,,,\r\n", ", line 3: duplicate customer number 2\n"},
      {"2,Two,,,,,,,\r\n3,\xE2\x82\xAC,,,,,,,\r\n", ", line 3: Name: character outside code page 437"},
      {"2,Two,TOOLONG,,,,,,\r\n", ", line 2: AbbrevName: field too long (7 characters, at most 6)\n"},
      {"2,Two,,,,,,\r\n", ", line 2: 8 fields, expected 9\n"},
      {"2,\"Two,,,,,,,\r\n", ", line 2: a quoted field is not closed\n"},
      // A lone CR ends a line and a row too.
      {"2,Two,,,,,,,\r\"3,,,,,,,,\r\n", ", line 3: a quoted field is not closed\n"},
      {"2,Two,,,,,,,\r\"3\r\nThree,,,,,,,\r\n", ", line 3: a quoted field is not closed\n"},
      {"2,Two,,,,,,,\r3,\"Three\rlines\"x,,,,,,,\r\n", ", line 3: malformed CSV: a quote inside an unquoted field, "
                                                          "or text after a closing quote\n"},
      // What an operator could not type into a customer number.
      {"2,Two,,,,,,,\n\"\xC2\xA0" "42\",Three,,,,,,,\n",
       ", line 3: CustNo: U+00A0 at character 1 is not a character an operator can type\n"},
      {"2,Two,,,,,,,\n4{,Three,,,,,,,\n", ", line 3: CustNo: U+007B at character 2 is not a character an operator can type\n"},
  };
  for (const auto& [rows, message] : bad) {
    SCOPED_TRACE(message);
    WriteBytes(File("bad.csv"), kHeader + rows);
    RunResult r = Run({"import-csv", file, File("bad.csv")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.rfind("rmutil: " + file + ": " + File("bad.csv") + message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_EQ(Run({"dump", file}).out, before);
  }
}

// Every faulty line of a file is told in one run, in the order of the file,
// the first 100 of them and then how many more; nothing is imported. A row
// refused is not stored, so a later row of its number is no duplicate.
struct FaultyFile {
  const char* what;
  std::string rows;                 // after the header
  std::vector<std::string> faults;  // each after "FILE: CSV, "
  // A server gives up a load at its first duplicate: from the next row it
  // would store on, duplicates go untold, and the last line says so.
  long serverGaveUpAt = 0;
};

std::vector<FaultyFile> FaultyFiles() {
  std::string many, manyFaults;
  std::vector<std::string> shown;
  for (int n = 1; n <= 250; ++n) {
    many += std::to_string(n + 10) + ",NAME,,,,,,,7\r\n" + std::to_string(n + 1000) + ",NAME,,,,,,,\r\n";
    if (n <= 100) shown.push_back("line " + std::to_string(2 * n) + ": CreditCode: \"7\" is not a credit code (0, 1, 2 or blank)");
  }
  std::vector<std::string> hundredAndMore = shown;
  hundredAndMore.push_back("150 more faulty lines");
  return {
      {"four faults among clean lines",
       "2,TWO,,,,,,,\r\n3,THREE,,,,,,,7\r\n4,FOUR,,,,,,,\r\n5,FIVE,TOOLONG,,,,,,\r\n2,AGAIN,,,,,,,\r\n"
       "6,SIX,,,,,,,\r\n7{,SEVEN,,,,,,,\r\n3,THREE,,,,,,,1\r\n",
       {"line 3: CreditCode: \"7\" is not a credit code (0, 1, 2 or blank)",
        "line 5: AbbrevName: field too long (7 characters, at most 6)", "line 6: duplicate customer number 2",
        "line 8: CustNo: U+007B at character 2 is not a character an operator can type"},
       7},
      {"the first line and the last, a duplicate of the file's record, malformed CSV last",
       "* X,A,,,,,,,\r\n1,ONE AGAIN,,,,,,,\r\n8,EIGHT,,,,,,\r\n9,NINE,,,,,,,2\r\n10,\"TEN,,,,,,,\r\n",
       {"line 2: CustNo: a temporary number must be \"* \" and digits", "line 3: duplicate customer number 1",
        "line 4: 8 fields, expected 9", "line 6: a quoted field is not closed"},
       5},
      {"250 faulty lines", many, hundredAndMore},
      {"101 faulty lines", many.substr(0, many.find("112,")),
       [&] {
         std::vector<std::string> f = shown;
         f.push_back("1 more faulty line");
         return f;
       }()},
  };
}

void Rmutil::ImportsNothingAndNamesEveryFaultyLine(const std::string& file) {
  WriteBytes(File("first.csv"), kHeader + "1,FIRST,AAA,,,,,,\r\n");
  ASSERT_EQ(Run({"import-csv", file, File("first.csv")}).exit, 0);
  const std::string before = Run({"dump", file}).out;
  for (const FaultyFile& f : FaultyFiles()) {
    SCOPED_TRACE(f.what);
    WriteBytes(File("bad.csv"), kHeader + f.rows);
    const RunResult r = Run({"import-csv", file, File("bad.csv")});
    EXPECT_EQ(r.exit, 1);
    std::vector<std::string> faults = f.faults;
    if (rm::IsServerName(file) && f.serverGaveUpAt != 0)
      faults.push_back("line " + std::to_string(f.serverGaveUpAt) +
                       ": from this line on, duplicate customer numbers are not told: the store gave up the load at "
                       "the first");
    std::string expected;
    for (const std::string& fault : faults)
      expected += "rmutil: " + file + ": " + File("bad.csv") + (fault.starts_with("line") ? ", " : ": ") + fault + "\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(Run({"dump", file}).out, before);
  }
}

TEST_F(Rmutil, ImportNamesEveryFaultyLineInOneRun) {
  ASSERT_EQ(Run({"create", File("a.dat")}).exit, 0);
  ImportsNothingAndNamesEveryFaultyLine(File("a.dat"));
}

TEST_F(Rmutil, ImportNamesEveryFaultyLineInOneRunOnAServer) {
  const std::string server = pgtest::FreshName("faulty");
  ASSERT_EQ(Run({"create", server}).exit, 0);
  ImportsNothingAndNamesEveryFaultyLine(server);
}

// A control character would reach the terminal of whoever lists the record
// as a command (ESC, BEL), or cut a line of a listing in two: no field takes
// one, a line break inside quotes included, whatever the letters' case. Code
// page 437's other characters are as welcome as ever.
TEST_F(Rmutil, ImportRefusesControlCharactersInEveryField) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  const std::pair<std::string, std::string> bad[] = {
      {"1,ESC \x1B[2J,,,,,,,\r\n", ", line 2: Name: control character U+001B at byte 5 of the field\n"},
      {"1,A,,,,,,,\r\n2,\"TWO\nLINES\",,,,,,,\r\n", ", line 3: Name: control character U+000A at byte 4 of the field\n"},
      {"1,A,,\"X\r\nY\",,,,,\r\n", ", line 2: Address1: control character U+000D at byte 2 of the field\n"},
      {"1,A,,,,,,,\x07\r\n", ", line 2: CreditCode: control character U+0007 at byte 1 of the field\n"},
      {"1,A,,,,,,6\x7F,\r\n", ", line 2: Zip: control character U+007F at byte 2 of the field\n"},
      {"1\t,A,,,,,,,\r\n", ", line 2: CustNo: control character U+0009 at byte 2 of the field\n"},
      {std::string("1,A,,,,X\0Y,,,\r\n", 15), ", line 2: City: control character U+0000 at byte 2 of the field\n"},
  };
  for (const auto& [rows, message] : bad) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--keep-case"}}) {
      SCOPED_TRACE(message + (options.empty() ? "" : " --keep-case"));
      WriteBytes(File("bad.csv"), kHeader + rows);
      std::vector<std::string> args = {"import-csv", file, File("bad.csv")};
      args.insert(args.end(), options.begin(), options.end());
      const RunResult r = Run(args);
      EXPECT_EQ(r.exit, 1);
      EXPECT_EQ(r.err, "rmutil: " + file + ": " + File("bad.csv") + message);
      EXPECT_EQ(Run({"stat", file}).out.substr(Run({"stat", file}).out.find("records:")), "records: 0\n");
    }
  }
  // Box lines, shading, accents and fractions are characters of the
  // code page like any other.
  const std::string good = kHeader + "1,\xE2\x94\x80\xE2\x96\x91 \xC3\xA9 \xC2\xBD,,,,,,,\r\n";
  WriteBytes(File("good.csv"), good);
  ASSERT_EQ(Run({"import-csv", file, File("good.csv"), "--keep-case"}).exit, 0);
  EXPECT_EQ(Run({"export-csv", file}).out, good);
}

TEST_F(Rmutil, ImportTurnsLettersIntoCapitalsAsTypingDoesUnlessKeepCase) {
  // Only a to z change; other letters, such as ü, are kept as given.
  WriteBytes(File("in.csv"), kHeader + "a1,M\xC3\xBCller & co,m\xC3\xBCll,1 main st,,springfield,il,62701,\r\n");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "    A1M\x81LLER & CO" + std::string(19, ' ') + "M\x81LL  1 MAIN ST"},
      {{"--keep-case"}, "    a1M\x81ller & co" + std::string(19, ' ') + "m\x81ll  1 main st"},
  };
  for (const auto& [options, stored] : cases) {
    SCOPED_TRACE(stored);
    const std::string file = File(options.empty() ? "capitals.dat" : "kept.dat");
    ASSERT_EQ(Run({"create", file}).exit, 0);
    std::vector<std::string> args = {"import-csv", file, File("in.csv")};
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = Run(args);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Run({"dump", file}).out.substr(0, stored.size()), stored);
  }
}

// Files as Python's csv module writes them (csv_from_python/generate.py):
// a byte-order mark before a quoted header, numbers left unquoted, and
// lines ended by CR LF, LF or CR alone.
TEST_F(Rmutil, CsvWrittenByPythonImportsAndErrorsNameTheRowsLine) {
  const std::string expected = kHeader +
                               "7,\" LEADING BLANK\",ACME,,,,,,2\r\n"
                               "42,\"M\xC3\xBCLLER, \"\"HANS\"\"\",M\xC3\xBCLL,\"LINE ONE, LINE TWO\",,Z\xC3\xBCRICH,ZH,8001,1\r\n"
                               "* 3,TEMPORARY,TEMP,,,,,,\r\n";
  for (const char* variant : {"bom_quote_all_crlf", "bom_quote_all_cr", "bom_quote_nonnumeric_cr", "plain_quote_minimal_lf"}) {
    SCOPED_TRACE(variant);
    const std::string csv = std::string(CSV_FROM_PYTHON) + "/" + variant;
    const std::string file = File(std::string(variant) + ".dat");
    ASSERT_EQ(Run({"create", file}).exit, 0);
    RunResult bad = Run({"import-csv", file, csv + "_duplicate.csv"});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_EQ(bad.err, "rmutil: " + file + ": " + csv + "_duplicate.csv, line 5: duplicate customer number 42\n");
    RunResult good = Run({"import-csv", file, csv + ".csv"});
    ASSERT_EQ(good.exit, 0) << good.err;
    EXPECT_EQ(Run({"export-csv", file}).out, expected);
  }

  const std::string file = File("utf16.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  for (const char* name : {"utf16.csv", "utf16le_no_bom.csv"}) {
    const std::string csv = std::string(CSV_FROM_PYTHON) + "/" + name;
    EXPECT_EQ(Run({"import-csv", file, csv}).err, "rmutil: " + csv + ": not UTF-8 (it looks like UTF-16); save it as UTF-8\n");
  }
}

// A row past the length bound is a faulty line named on the line where it
// begins, and the rows after it are read on; one whose quote is never closed
// runs to the end of the file, and that is its fault.
TEST_F(Rmutil, ARowOverTheLengthBoundIsNamedOnItsFirstLine) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  const std::string huge(std::size_t{1} << 20 | 1, 'x');
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    // Line 5 is empty.
    const std::string start = "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode" + end +
                              "1,,,,,,,," + end + "3,,,,,,,," + end + "2,,,,,,,," + end + end;
    const std::string where = "rmutil: " + file + ": " + File("big.csv") + ", ";
    const std::pair<std::string, std::string> cases[] = {
        {"6,\"" + huge + "\",,,,,,," + end + "7,,,,,,," + end,
         where + "line 6: a row longer than 1048576 bytes\n" + where + "line 7: 8 fields, expected 9\n"},
        {"6,\"" + huge, where + "line 6: a quoted field is not closed\n"}};
    for (const auto& [rows, err] : cases) {
      WriteBytes(File("big.csv"), start + rows);
      RunResult r = Run({"import-csv", file, File("big.csv")});
      EXPECT_EQ(r.exit, 1);
      EXPECT_EQ(r.err, err);
    }
  }
}

// The input is read 64 KiB at a time: a CR LF whose LF begins the second
// read still ends one line, not two.
TEST_F(Rmutil, ACrLfAcrossTwoReadsIsOneLineEnd) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  std::string csv = kHeader;
  for (int n = 1; csv.size() < 60000; ++n) csv += std::to_string(n) + ",NAME,,,,,,,\r\n";
  const std::string last = "999999,LAST,,,,,,,\r";
  csv.append(65536 - csv.size() - last.size(), '\n');  // empty lines count, too
  csv += last + "\n";
  const long duplicateLine = static_cast<long>(std::count(csv.begin(), csv.end(), '\n')) + 1;
  csv += "1,AGAIN,,,,,,,\r\n";
  WriteBytes(File("in.csv"), csv);
  EXPECT_EQ(Run({"import-csv", file, File("in.csv")}).err,
            "rmutil: " + file + ": " + File("in.csv") + ", line " + std::to_string(duplicateLine) +
                ": duplicate customer number 1\n");
}

TEST_F(Rmutil, ABadRecordRefusesTheWholeLoad) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  const std::pair<std::string, std::string> bad[] = {
      {Address("1") + "\n" + Address("2").substr(1) + "\n" + Address("3") + "\n",
       ", record 2: wrong length (no newline after its 116 bytes)\n"},
      {Address("1") + Address("2").substr(0, 50), ", record 2: wrong length (50 bytes, expected 116)\n"},
      {Address("1") + "\n" + Address("1") + "\n", ", record 2: duplicate value for a unique key (status 5)\n"},
  };
  for (const auto& [input, message] : bad) {
    SCOPED_TRACE(message);
    WriteBytes(File("in"), input);
    RunResult r = Run({"load", file, File("in")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "rmutil: " + file + ": " + File("in") + message);
    EXPECT_EQ(Run({"stat", file}).out.substr(Run({"stat", file}).out.rfind("records")), "records: 0\n");
  }
}

// Wrong use is told as git and coreutils tell it: what is wrong, and where
// the help is, in two lines; the usage itself only when asked for.
TEST_F(Rmutil, WrongUseIsOneLineAndAHintToTheHelp) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "no command given"},
      {{"frobnicate", "x"}, "unknown command 'frobnicate'"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"stat", "x", "--bogus"}, "unknown option '--bogus'"},
      {{"load", "x", "--keep-case"}, "load has no option '--keep-case'"},
      {{"stat"}, "stat needs a FILE"},
      {{"backup"}, "backup needs FILE and DEST"},
      {{"backup", "x"}, "backup needs a DEST"},
      {{"backup", "x", ""}, "backup's DEST is empty"},
      {{"dump", "x", "--key"}, "option '--key' needs a value"},
      {{"load", "x", "in", "more"}, "extra argument 'more' for load"},
      {{"stat", "x", "--", "--key"}, "extra argument '--key' for stat"},
      {{"check", "x", "--csv", "--csv"}, "option '--csv' given more than once"},
      {{"dump", "x", "--key", "one"}, "the key number must be a number from 0, not 'one'"},
      {{"history", "x", "--since", "May"}, "--since takes YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (UTC), not 'May'"},
      {{"create", "x", "--key", "0:6"}, "--key needs --record-length"},
      {{"create", "x", "--record-length", "10", "--key", "8:3"}, "key 0: bytes 8 to 10 lie outside the record of 10 bytes"},
      {{"help", "nosuch"}, "unknown command 'nosuch'"},
      {{"--version", "x"}, "--version takes no arguments"},
      // A password in a server name never reaches a message.
      {{"stat", "postgresql://clerk:s3cret@db/x?file=a", "extra"}, "extra argument 'extra' for stat"},
      {{"stat", "a.dat", "postgresql://clerk:s3cret@db/x?file=a"},
       "extra argument 'postgresql://clerk:***@db/x?file=a' for stat"},
  };
  for (const auto& [args, problem] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err, "rmutil: " + problem + "\nTry 'rmutil --help'.\n");
    EXPECT_EQ(r.out, "");
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"help"}, {"-h"}}) {
    const RunResult help = Run(args);
    EXPECT_EQ(help.exit, 0);
    EXPECT_EQ(help.out.rfind("usage:\n  rmutil create FILE", 0), 0u) << help.out;
  }
  EXPECT_EQ(Run({"--help", "stat"}).out, Run({"help", "stat"}).out);
}

TEST_F(Rmutil, FailuresAnswer1) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  RunResult again = Run({"create", file});
  EXPECT_EQ(again.exit, 1);
  EXPECT_EQ(again.err, "rmutil: " + file + ": the file already exists (status 59)\n");
  EXPECT_EQ(Run({"stat", File("none.dat")}).err, "rmutil: " + File("none.dat") + ": file not found (status 12)\n");
  EXPECT_EQ(Run({"dump", file, "--key", "2"}).err, "rmutil: " + file + ": key 2 is not defined for the file\n");
  WriteBytes(File("text.dat"), "not a keyed file\n");
  EXPECT_EQ(Run({"stat", File("text.dat")}).exit, 1);
}

// A name that stands for something else than the command takes is named for
// what it is, in one line, and nothing changes.
TEST_F(Rmutil, MessagesNameWhatIsReallyWrong) {
  const std::string file = File("a.dat"), folder = File("folder"), csv = File("in.csv");
  ASSERT_EQ(Run({"create", "--", file}).exit, 0);
  WriteBytes(csv, kHeader + "1,ONE,,,,,,,\r\n");
  ASSERT_EQ(Run({"import-csv", file, csv}).exit, 0);
  std::filesystem::create_directory(folder);
  WriteBytes(File("plain"), "");
  WriteBytes(File("empty.csv"), "");

  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"create", File("no/such/x.dat")}, File("no/such/x.dat") + ": the folder " + File("no/such") + " does not exist"},
      {{"create", File("plain/x.dat")}, File("plain/x.dat") + ": " + File("plain") + " is not a folder"},
      {{"create", folder}, folder + ": is a folder; name the new file in it, such as " + folder + "/addresses.dat"},
      {{"copy", file, folder}, folder + ": is a folder; name the new file in it, such as " + folder + "/addresses.dat"},
      {{"stat", folder}, folder + ": is a folder, not a keyed file"},
      {{"export-csv", folder}, folder + ": is a folder, not a keyed file"},
      {{"import-csv", folder, csv}, folder + ": is a folder, not a keyed file"},
      {{"backup", folder, File("b.dat")}, folder + ": is a folder, not a keyed file"},
      {{"history", folder}, folder + ": is a folder, not a keyed file"},
      {{"import-csv", file, folder}, folder + ": is a folder, not a CSV file"},
      {{"load", file, folder}, folder + ": is a folder, not a file of records"},
      {{"check", file, "--context", folder}, folder + ": is a folder, not a suite context file"},
      {{"check", file, "--control", folder}, folder + ": is a folder, not a control file"},
      // The CSV file's own faults name the CSV file alone, as the others do.
      {{"import-csv", file, File("none.csv")}, File("none.csv") + ": no such file or directory"},
      {{"import-csv", file, File("empty.csv")}, File("empty.csv") + ": no header line; the file is empty"},
      {{"backup", "postgresql:///shipping?file=addresses", File("b.dat")},
       "postgresql:///shipping?file=addresses: backup copies a keyed file in a file; rmutil copy copies one on a server"},
  };
  const std::string before = Run({"dump", file}).out;
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "rmutil: " + message + "\n");
    EXPECT_EQ(Run({"dump", file}).out, before);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_FALSE(std::filesystem::exists(File("b.dat")));
  }
}

// A server that cannot be reached answers 2 to every command; each says why
// in libpq's words, whichever way it reached the server (the call, a load, a
// copy, the history, a create).
TEST_F(Rmutil, ServerThatCannotBeReachedIsExplainedByEveryCommand) {
  const std::string file = File("a.dat"), csv = File("in.csv");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  WriteBytes(csv, kHeader + "1,ONE,,,,,,,\r\n");
  ASSERT_EQ(Run({"import-csv", file, csv}).exit, 0);
  // A socket folder where no server listens; the connection's own bound
  // short, so that a command gives up at once rather than wait for a server.
  const std::string server =
      "postgresql:///shipping?host=" + dir.path().string() + "&connect_timeout=1&file=addresses";
  const std::vector<std::string> commands[] = {{"create", server},         {"stat", server},
                                               {"dump", server},           {"import-csv", server, csv},
                                               {"history", server},        {"copy", file, server},
                                               {"copy", server, File("b.dat")}};
  for (const auto& args : commands) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.rfind("rmutil: " + server + ": cannot connect to the server: connection to server on socket ", 0), 0u)
        << r.err;
    EXPECT_TRUE(r.err.ends_with(" (status 2)\n")) << r.err;
  }
}

// A password may hold any of the URI's delimiters, raw where libpq takes
// them raw or not: no message shows a piece of it, whichever way the name
// failed. libpq reads "S3kr" alone of S3kr@Qzw, and no password at all in
// S3kr/Qzw (a port "S3kr", whose refusal it quotes).
TEST_F(Rmutil, NoMessageShowsAPasswordHoldingUriDelimiters) {
  const std::string where = "@/shipping?host=" + dir.path().string() + "&connect_timeout=1";
  // S3kr%zz libpq cannot read, and its words say why, quoting it.
  for (const std::string password :
       {"S3kr?et", "S3kr#c?r&e=t", "S3kr:c+r et", "S3kr%3Fc%26et", "S3kr%zz", "S3kr@Qzw", "S3kr/Qzw", "S3kr/Qz@w?x"}) {
    SCOPED_TRACE(password);
    const std::string name = "postgresql://qclerk:" + password + where + "&file=nosuch";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"stat", name}, {"stat", "postgresql://qclerk:" + password + where}}) {
      const RunResult r = Run(args);
      EXPECT_EQ(r.exit, 1);
      EXPECT_EQ(r.err.find("S3kr"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("Qz"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.rfind("rmutil: postgresql://qclerk:***" + where, 0), 0u) << r.err;
    }
  }
  // A scheme in capitals libpq does not know: rmutil takes the name for a
  // file's, and names it masked all the same.
  const RunResult r = Run({"stat", "POSTGRESQL://qclerk:S3kr@et@/shipping?file=a"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err.find("S3kr"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("rmutil: POSTGRESQL://qclerk:***@/shipping?file=a: ", 0), 0u) << r.err;
}

// backup FILE FOLDER backs up into the folder under the file's own name, as
// cp copies, replacing an earlier backup there as DEST is replaced.
TEST_F(Rmutil, BackupIntoAFolderTakesTheFilesName) {
  const std::string file = File("a.dat"), folder = File("backups");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  WriteBytes(File("in.csv"), kHeader + "1,ONE,,,,,,,\r\n");
  ASSERT_EQ(Run({"import-csv", file, File("in.csv")}).exit, 0);
  std::filesystem::create_directory(folder);
  ASSERT_EQ(Run({"backup", file, folder}).exit, 0);
  EXPECT_EQ(Run({"dump", folder + "/a.dat"}).out, Run({"dump", file}).out);

  WriteBytes(File("more.csv"), kHeader + "2,TWO,,,,,,,\r\n");
  ASSERT_EQ(Run({"import-csv", file, File("more.csv")}).exit, 0);
  ASSERT_EQ(Run({"backup", file, folder + "/"}).exit, 0);
  EXPECT_EQ(Run({"dump", folder + "/a.dat"}).out, Run({"dump", file}).out);

  // The folder that holds the file is the file itself again.
  const RunResult itself = Run({"backup", file, dir.path().string()});
  EXPECT_EQ(itself.exit, 1);
  EXPECT_NE(itself.err.find("is the file itself"), std::string::npos) << itself.err;
}

// A refusal that is the keyed file's (here it cannot grow: the process may
// write no more than 1 MiB to a file) names the file, not the row of the
// input at which the store happened to meet it, and nothing is inserted.
TEST_F(Rmutil, ARefusedWriteIsTheFilesFaultNotTheRows) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  // Enough rows that the store writes pages out before the commit.
  std::string csv = kHeader;
  for (int n = 1; n <= 150000; ++n) csv += std::to_string(n) + ",NAME " + std::to_string(n) + ",AB,1 MAIN ST,,X,IL,62701,0\n";
  WriteBytes(File("big.csv"), csv);
  std::string records;
  for (int n = 1; n <= 150000; ++n) records += Address(std::to_string(n)) + "\n";
  WriteBytes(File("big.txt"), records);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"import-csv", file, File("big.csv")},
                                               {"load", file, File("big.txt")}}) {
    SCOPED_TRACE(args[0]);
    std::string command = "trap '' XFSZ; ulimit -f 1024; exec " + std::string(RMUTIL_PATH);
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2> '" + File("err") + "'";
    const int status = std::system(("sh -c \"" + command + "\"").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadBytes(File("err")).rfind("rmutil: " + file + ": I/O error", 0), 0u) << ReadBytes(File("err"));
    EXPECT_EQ(Run({"stat", file}).out.substr(Run({"stat", file}).out.rfind("records")), "records: 0\n");
  }
}

TEST_F(Rmutil, CopyMovesEveryRecordToTheServerAndBackInBothKeyOrders) {
  const std::string file = File("a.dat"), server = pgtest::FreshName("copied"), back = File("back.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  // Duplicates of key 1 inserted out of key-0 order: their order must survive.
  WriteBytes(File("in"), Address("30", "ACME", "c") + "\n" + Address("10", "ACME", "a") + "\n" +
                        Address("20", "BOLT", "b") + "\n" + Address("5", "ACME", "d") + "\n");
  ASSERT_EQ(Run({"load", file, File("in")}).exit, 0);

  RunResult toServer = Run({"copy", file, server});
  ASSERT_EQ(toServer.exit, 0) << toServer.err;
  ASSERT_EQ(Run({"copy", server, back}).exit, 0);
  for (const char* key : {"0", "1"}) {
    SCOPED_TRACE(key);
    const std::string original = Run({"dump", file, "--key", key}).out;
    EXPECT_EQ(Run({"dump", server, "--key", key}).out, original);
    EXPECT_EQ(Run({"dump", back, "--key", key}).out, original);
  }
  EXPECT_NE(Run({"stat", server}).out.find("records: 4\n"), std::string::npos);

  // Into a keyed file that holds records, or of another definition: refused,
  // and nothing changes.
  RunResult full = Run({"copy", file, server});
  EXPECT_EQ(full.exit, 1);
  EXPECT_NE(full.err.find("exists and is not empty (4 records)"), std::string::npos) << full.err;
  const std::string other = pgtest::FreshName("other");
  ASSERT_EQ(Run({"create", other, "--record-length", "116", "--key", "0:6"}).exit, 0);
  RunResult mismatch = Run({"copy", file, other});
  EXPECT_EQ(mismatch.exit, 1);
  EXPECT_NE(mismatch.err.find("another definition"), std::string::npos) << mismatch.err;
  EXPECT_NE(Run({"stat", other}).out.find("records: 0\n"), std::string::npos);
  // An empty keyed file of the same definition is taken.
  const std::string empty = pgtest::FreshName("empty");
  ASSERT_EQ(Run({"create", empty}).exit, 0);
  EXPECT_EQ(Run({"copy", file, empty}).exit, 0);

  // A password in a name never reaches a message.
  RunResult secret = Run({"stat", pgtest::Uri() + "&password=s3cret&file=nowhere"});
  EXPECT_EQ(secret.exit, 1);
  EXPECT_EQ(secret.err.find("s3cret"), std::string::npos) << secret.err;
  EXPECT_NE(secret.err.find("password=***"), std::string::npos) << secret.err;
  // A server name that names no keyed file is explained.
  RunResult unnamed = Run({"stat", pgtest::Uri()});
  EXPECT_EQ(unnamed.exit, 1);
  EXPECT_NE(unnamed.err.find("no file=NAME parameter"), std::string::npos) << unnamed.err;
  EXPECT_EQ(Run({"copy", file}).exit, 2);
}

}  // namespace

// The demo suite: the data that demo-setup writes, and the stand-ins MN and ST
// driven through their standard input, with the transfer test's stand-in
// playing NA.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "demo/today.h"
#include "demo/wrapped_lines.h"
#include "platform/suite/context_file.h"
#include "tests/suite/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unsafe_text.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using suite_test::RunInChild;

// A suite directory that is also the working directory of its programs.
struct DemoSuite {
  // The fields below are fixed paths inside this temporary directory, shared by every run of one
  // test.
  TempDir dir;
  std::string context = dir.File("suite-context.json");
  std::string record = dir.File("record.jsonl");
  std::string out = dir.File("stdout.txt");
  std::string err = dir.File("stderr.txt");

  // Creates a symlink named name in the suite directory that points at target, so programs are
  // found by their suite name.
  void Install(const char* name, const char* target) const { fs::create_symlink(target, dir.path() / name); }

  void WriteContext(const suite::SuiteContext& c) const {
    std::string error;
    ASSERT_TRUE(suite::WriteContextFile(context, c, error)) << error;
  }

  // Writes input as the child's stdin file, then starts dir/program with only its own name as
  // argv. The extra env entries are set after the three standard variables, so they can override
  // them.
  suite_test::ChildResult Run(const std::string& program, const std::string& input,
                              const std::vector<std::pair<const char*, const char*>>& env = {}) const {
    WriteBytes(dir.File("stdin.txt"), input);
    return RunInChild(
        [&] {
          ::setenv("SUITE_DIR", dir.path().c_str(), 1);
          ::setenv("SUITE_CONTEXT", context.c_str(), 1);
          ::setenv("STANDIN_OUT", record.c_str(), 1);
          for (const auto& [name, value] : env) ::setenv(name, value, 1);
          // Programs are run from the suite directory, so relative names such as the installed
          // links resolve there.
          fs::current_path(dir.path());
          ::execl(dir.File(program).c_str(), program.c_str(), static_cast<char*>(nullptr));
        },
        {dir.File("stdin.txt"), out, err});
  }

  // The contexts that the stand-in received, one per start.
  std::vector<suite::SuiteContext> Received() const {
    std::vector<suite::SuiteContext> all;
    // No record file means nothing recorded a start, which gives an empty list.
    if (!fs::exists(record)) return all;
    std::istringstream lines(ReadBytes(record));
    for (std::string line; std::getline(lines, line);) {
      std::string error;
      // Each record line is a JSON object whose "context" member is a string holding the encoded
      // context. A line without it makes the parse or get throw.
      auto c = suite::DecodeContext(Json::parse(line)["context"].get<std::string>(), "received", error);
      EXPECT_TRUE(c) << error;
      if (c) all.push_back(*c);
    }
    return all;
  }

  suite::SuiteContext Final() const {
    std::string error;
    auto c = suite::ReadContextFile(context, error);
    EXPECT_TRUE(c) << error;
    // On a read failure the test is marked failed and a default context is returned, so later
    // checks compare against defaults.
    return c.value_or(suite::SuiteContext{});
  }
};

TEST(DemoDate, LocalDateAsTheSuiteShowsIt) {
  // The tests run with TZ=UTC.
  EXPECT_EQ(demo::DateMmDdYy(0), "01-01-70");
  EXPECT_EQ(demo::DateMmDdYy(951782400), "02-29-00");     // a leap day
  EXPECT_EQ(demo::DateMmDdYy(1798761599), "12-31-26");    // the last second of a year
}

TEST(DemoSetup, WritesTheContextAndTheControlFile) {
  DemoSuite demo;
  // The run may cross midnight: the date it wrote is the day it began or the
  // day it ended.
  const std::time_t began = std::time(nullptr);
  const auto result = RunInChild(
      [&] { ::execl(DEMO_SETUP_PATH, "demo-setup", demo.dir.path().c_str(), "3", static_cast<char*>(nullptr)); },
      {"", demo.out, demo.err});
  ASSERT_TRUE(result.exited);
  ASSERT_EQ(result.status, 0) << ReadBytes(demo.err);

  const std::time_t ended = std::time(nullptr);
  const suite::SuiteContext c = demo.Final();
  EXPECT_TRUE(c.HeaderDate == demo::DateMmDdYy(began) || c.HeaderDate == demo::DateMmDdYy(ended)) << c.HeaderDate;
  EXPECT_FALSE(c.HeaderName.empty());
  EXPECT_EQ(c.HighlightAttr, 112);
  EXPECT_EQ(c.WindowAttr, 31);
  EXPECT_EQ(c.AddressFileName, "addresses.dat");
  EXPECT_EQ(c.ControlFileName, "control.dat");
  EXPECT_EQ(c.TempAddressCount, 3);
  // ZoneTable indices are 1-based digit positions, so the prefix 000 is At(1, 1, 1).
  EXPECT_EQ(c.ZoneTable.At(1, 1, 1), 0) << "no ZIP code starts with 000";

  // Every address of the demo has a ZIP code whose prefix carries a zone. The
  // demo's CSV has no quoted fields, so splitting at commas is enough here.
  const std::string csv = ReadBytes(DEMO_CSV_PATH);
  ASSERT_FALSE(csv.empty()) << DEMO_CSV_PATH;
  ASSERT_EQ(csv.find('"'), std::string::npos);
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the header
  int addresses = 0, temporary = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    ASSERT_GE(f.size(), 8u) << line;
    ++addresses;
    // rfind with position 0 only matches at the start, so this adds 1 for each address line
    // beginning with "* ".
    temporary += f[0].rfind("* ", 0) == 0;
    const std::string& zip = f[7];
    // Each of the first three ZIP digits maps to a 1-based index. For example, ZIP 902xx looks up
    // At(10, 1, 3).
    const int zone = c.ZoneTable.At(zip[0] - '0' + 1, zip[1] - '0' + 1, zip[2] - '0' + 1);
    EXPECT_TRUE(zone >= 2 && zone <= 8) << line << " has zone " << zone;
  }
  EXPECT_GE(addresses, 35);
  EXPECT_EQ(temporary, 3);

  const std::string control = ReadBytes(demo.dir.File("control.dat"));
  // The control file holds four 128-byte records: records 0, 1 and 3 are all blanks and record 2
  // carries the fields.
  ASSERT_EQ(control.size(), 4u * 128);
  const std::string blank(128, ' ');
  EXPECT_EQ(control.substr(0, 256), blank + blank);
  EXPECT_EQ(control.substr(384), blank);
  // The pieces concatenate to 2 + 8 + 13 + 5 + 8 + 6 + 4 = 46 bytes, so record 2 ends in 128 - 46
  // = 82 blanks.
  const std::string fields = "01" "ACMEDEMO" "DEMO MANIFEST" " 0   " " 0      " "000001" " 3  ";
  EXPECT_EQ(control.substr(256, 128), fields + std::string(128 - 46, ' '));
}

TEST(DemoSetup, WrongUsageExits2) {
  // An empty count, a non-number, a negative number and 1000, one above 999, must each exit 2.
  // Output goes to /dev/null because only the status is checked.
  for (const char* count : {"", "x", "-1", "1000"}) {
    const auto result = RunInChild(
        [&] { ::execl(DEMO_SETUP_PATH, "demo-setup", "/tmp", count, static_cast<char*>(nullptr)); },
        {"", "/dev/null", "/dev/null"});
    EXPECT_EQ(result.status, 2) << count;
  }
}

// Every preset and flag starts non-zero, so the received contexts prove the program under test
// resets them before each start.
suite::SuiteContext ContextBeforeMN() {
  suite::SuiteContext c;
  // Leftovers of an earlier request, which MN must set again.
  c.PresetAddMode = 1;
  c.PresetTempMode = 1;
  c.PresetCustomerNo = "OLD";
  c.AddCancelled = 1;
  c.ReturnCode = 2;
  c.TempAddressCount = 3;
  c.AddressCount = 40;
  return c;
}

TEST(DemoMN, StartsNaAndTakesInWhatComesBack) {
  struct Case {
    const char* what;
    std::string input;
    const char* cancel;
    std::vector<std::string> customerNumbers;  // as NA received them, one per start
    int addMode, tempMode;
    int finalTempCount, finalAddressCount;
  };
  // The expected customer number is the typed text with its spaces trimmed, upper-cased and
  // right-aligned in six characters. For example, " 12a " becomes "   12A". Temporary numbers
  // follow TempAddressCount 3, giving "* 4" and then "* 5". With STANDIN_CANCEL=1 the final counts
  // stay at 3 and 40.
  const Case cases[] = {
      {"maintain", "1\n", "0", {""}, 0, 0, 3, 41},
      {"add a customer number", "2\n 12a \n", "0", {"   12A"}, 1, 0, 3, 41},
      {"temporary add kept", "3\n", "0", {"* 4"}, 0, 1, 4, 41},
      {"temporary add rejected", "3\n", "1", {"* 4"}, 0, 1, 3, 40},
      {"two temporary adds in a row", "3\n3\n", "0", {"* 4", "* 5"}, 0, 1, 5, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoSuite demo;
    demo.Install("MN", MN_PATH);
    demo.Install("NA", STANDIN_PATH);
    demo.WriteContext(ContextBeforeMN());

    // STANDIN_ACT_AS_NA and STANDIN_CANCEL are passed to the program installed as NA, because
    // Run's environment is inherited by what the child starts.
    const auto result = demo.Run("MN", c.input, {{"STANDIN_ACT_AS_NA", "1"}, {"STANDIN_CANCEL", c.cancel}});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << ReadBytes(demo.err);

    const auto received = demo.Received();
    ASSERT_EQ(received.size(), c.customerNumbers.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
      EXPECT_EQ(received[i].PresetCustomerNo, c.customerNumbers[i]);
      EXPECT_EQ(received[i].PresetAddMode, c.addMode);
      EXPECT_EQ(received[i].PresetTempMode, c.tempMode);
      EXPECT_EQ(received[i].AddCancelled, 0);
      EXPECT_EQ(received[i].ReturnCode, 0);
    }
    const suite::SuiteContext final = demo.Final();
    EXPECT_EQ(final.TempAddressCount, c.finalTempCount);
    EXPECT_EQ(final.AddressCount, c.finalAddressCount);
    // After a report, the only foreign field left is MNLastRequest, set to null.
    EXPECT_EQ(suite::ForeignFields(final), (std::vector<std::pair<std::string, std::string>>{{"MNLastRequest", "null"}}))
        << "the request is forgotten once reported";
    const std::string said = ReadBytes(demo.out);
    EXPECT_NE(said.find("ReturnCode 2, AddressCount " + std::to_string(c.finalAddressCount)), std::string::npos)
        << said;
  }
}

TEST(DemoMN, RefusesBadNumbersShowsTheContextAndQuits) {
  DemoSuite demo;
  demo.Install("MN", MN_PATH);
  demo.Install("NA", STANDIN_PATH);
  suite::SuiteContext start = ContextBeforeMN();
  start.HeaderName = "HEADER\x01";
  demo.WriteContext(start);

  // The bad inputs are, in turn, a temporary number typed as a customer number, seven characters,
  // only blanks, and choice 7. Then 4 shows the context and 5 quits. The trailing "3" would start
  // NA if it were read, so the empty record shows nothing after 5 is consumed.
  const auto result = demo.Run("MN", "2\n* 5\n2\n1234567\n2\n   \n7\n4\n5\n3\n");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(demo.Received().empty()) << "NA was never started";
  const std::string said = ReadBytes(demo.out);
  for (const char* expected : {"temporary numbers: use choice 3", "at most six characters", "No customer number given",
                               "Please type a number from 1 to 5", "\"HEADER\u263A\"", "lower 1 1 1, extent 10 10 10"})
    EXPECT_NE(said.find(expected), std::string::npos) << expected << "\n" << said;
}

// Context texts holding escape sequences (set the title, clear the screen) are
// printed with their control bytes as the glyphs NA shows for them; another
// program's keys and values, UTF-8, with what acts on a terminal escaped.
TEST(DemoPrograms, ControlBytesInTheContextShowAsGlyphs) {
  suite::SuiteContext c = ContextBeforeMN();
  // The context texts, with their escape bytes, must appear in the output as glyphs, for example
  // ESC as U+2190.
  c.HeaderName = "\x1b]0;TITLE\x07\x1b[2J";
  c.ErrorLocation = "\x1b[31mNA\x7f";
  c.ReturnCode = 0;  // came back through ST: MN reports ErrorLocation
  suite::SetForeignField(c, "MNLastRequest", R"("maintain")");
  suite::SetForeignField(c, "\x1b[H", "\"\xC2\x9B" "2J\x7F\xE2\x80\xA8\xE2\x80\xAE\"");

  struct Case {
    const char* program;
    const char* input;
    std::vector<std::string> shown;
  } cases[] = {
      {"MN", "4\n5\n", {"\u2190]0;TITLE\u2022\u2190[2J   ", "ErrorLocation \"\u2190[31mNA\u2302\"",
                        "\\x1B[H", "\"\\u{009B}2J\\x7F\\u{2028}\\u{202E}\""}},
      {"ST", "\n", {"ErrorLocation: \u2190[31mNA\u2302"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.program);
    DemoSuite demo;
    // For the ST case, the recording program is installed as MN, so running it and then returning
    // to ST never reaches the real MN.
    demo.Install("MN", k.program == std::string("MN") ? MN_PATH : STANDIN_PATH);
    demo.Install("ST", ST_PATH);
    demo.WriteContext(c);
    const auto result = demo.Run(k.program, k.input);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << ReadBytes(demo.err);
    const std::string said = ReadBytes(demo.out);
    // UnsafeIn must find nothing in the whole output, not just in the expected pieces.
    EXPECT_EQ(UnsafeIn(said, true), "") << said;
    for (const std::string& text : k.shown) EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
  }
}

TEST(DemoMN, InvalidContextExits2NamingTheFile) {
  DemoSuite demo;
  demo.Install("MN", MN_PATH);
  // FieldRow holds a string where an integer is required, so reading the context fails before any
  // menu is shown.
  WriteBytes(demo.context, R"({"FieldRow": "x"})");
  const auto result = demo.Run("MN", "5\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(ReadBytes(demo.err), "MN: " + demo.context + ": field \"FieldRow\": \"x\" is not an integer\n");
  // The failed run must leave the invalid file byte for byte as it was.
  EXPECT_EQ(ReadBytes(demo.context), R"({"FieldRow": "x"})");
}

// A long failure location is the station's own text: MN's report of it
// wraps within the terminal's columns instead of running past them.
TEST(DemoMN, ReportOfAFailureStaysWithinTheColumns) {
  suite::SuiteContext c = ContextBeforeMN();
  c.ReturnCode = 0;
  c.FileStatus = 2;
  c.ErrorLocation = "NA3358 address file on postgresql://depot-db.example.net/shipping";
  suite::SetForeignField(c, "MNLastRequest", R"("maintain")");
  DemoSuite demo;
  demo.Install("MN", MN_PATH);
  demo.WriteContext(c);
  const auto result = demo.Run("MN", "5\n");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << ReadBytes(demo.err);
  const std::string said = ReadBytes(demo.out);
  // The end of the long location, followed directly by the FileStatus part, shows the text is
  // wrapped without being cut.
  EXPECT_NE(said.find("depot-db.example.net/shipping\", FileStatus"), std::string::npos) << said;
  std::istringstream lines(said);
  // Each output line is measured in glyphs rather than bytes against demo::kLineWidth.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(demo::Glyphs(line), demo::kLineWidth) << line;
}

TEST(DemoST, ShowsTheFailureAndReturnsToMN) {
  DemoSuite demo;
  demo.Install("ST", ST_PATH);
  // The recording program is installed as MN, so ST's return to MN is captured in the record
  // instead of running the real menu.
  demo.Install("MN", STANDIN_PATH);
  suite::SuiteContext c;
  c.ErrorLocation = "NA3358";
  c.FileStatus = 12;
  demo.WriteContext(c);

  const auto result = demo.Run("ST", "\n");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << ReadBytes(demo.err);
  const std::string said = ReadBytes(demo.out);
  EXPECT_NE(said.find("NA3358"), std::string::npos) << said;
  EXPECT_NE(said.find("12 (file not found)"), std::string::npos) << said;
  const auto received = demo.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].ErrorLocation, "NA3358");
  // The whole record parses as one JSON value only because exactly one start was recorded. Its
  // argv holds just "MN".
  EXPECT_EQ(Json::parse(ReadBytes(demo.record))["argv"], Json::array({"MN"}));
}

}  // namespace

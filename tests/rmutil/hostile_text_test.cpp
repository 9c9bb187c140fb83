// Words from outside that rmutil prints: a server's refusal, a file's name,
// a CSV file's name and values, a record's bytes. Each reaches the terminal
// harmless, however it was made to act on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/tests/rm_test_support.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/run_command.h"
#include "tests/support/unsafe_text.h"

namespace {

class RmutilHostileText : public ::testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args) {
    return RunCommand(CommandLine(RMUTIL_PATH, args), dir.path().string());
  }
  std::string File(const std::string& name) { return dir.File(name); }

  // A failure: exit status 1 and one safe line on standard error.
  static void ExpectOneSafeLine(const RunResult& r) {
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
    EXPECT_EQ(UnsafeIn(r.err, true), "") << r.err;
  }

  rmtest::TempDir dir;
};

const std::string kHeader = "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n";

TEST_F(RmutilHostileText, NamesOfFilesReachMessagesHarmless) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  for (const std::string_view hostile : kHostileTexts) {
    SCOPED_TRACE(std::string(hostile));
    const std::string name = File("x" + std::string(hostile));
    ExpectOneSafeLine(Run({"stat", name}));
    ExpectOneSafeLine(Run({"import-csv", file, name + ".csv"}));
    ExpectOneSafeLine(Run({"create", name + "/a.dat"}));
    ExpectOneSafeLine(Run({"check", file, "--context", name}));
  }
}

// Values of a CSV file that the import refuses, each named in the message.
TEST_F(RmutilHostileText, ValuesOfACsvFileReachMessagesHarmless) {
  const std::string file = File("a.dat"), csv = File("in.csv");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  for (const std::string_view hostile : kHostileTexts) {
    SCOPED_TRACE(std::string(hostile));
    WriteBytes(csv, kHeader + "1,\"" + std::string(hostile) + "\",,,,,,,\r\n");
    ExpectOneSafeLine(Run({"import-csv", file, csv}));
    // A duplicate customer number, named as the file holds it.
    WriteBytes(csv, kHeader + "1,A,,,,,,,\r\n1,B,,,,,,,\r\n");
  }
  ExpectOneSafeLine(Run({"import-csv", file, csv}));
}

// Records whose bytes are escape sequences: check's findings and history's
// listing show them, one finding or field a line, nothing acting.
TEST_F(RmutilHostileText, RecordsReachCheckAndHistoryHarmless) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  std::string records;
  int number = 1;
  for (std::string_view hostile : kHostileTexts) {
    // A record is one line of the input.
    std::string text(hostile);
    std::replace(text.begin(), text.end(), '\n', '\r');
    records += rmtest::Address(std::to_string(number++), text.substr(0, 6), text) + "\n";
  }
  WriteBytes(File("in"), records);
  ASSERT_EQ(Run({"load", file, File("in")}).exit, 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"check", file}, {"check", file, "--csv"},
                                               {"history", file}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    RunResult r = Run(args);
    // A CSV file's lines end in CR LF: the only CR it may hold.
    for (std::size_t at; (at = r.out.find("\r\n")) != std::string::npos;) r.out.erase(at, 1);
    EXPECT_EQ(UnsafeIn(r.out, true), "") << r.out;
    EXPECT_EQ(UnsafeIn(r.err, true), "") << r.err;
    EXPECT_NE(r.out.find("\\x1B]0;owned\\x07"), std::string::npos) << r.out;
  }
}

// A terminal of a locale that is not UTF-8 reads the bytes of a UTF-8
// character as characters of its own, and 0x9B (in U+255B) or 0x9C as an
// 8-bit control: there text for people holds ASCII alone, each other
// character an escape. Data keeps every byte whatever the locale.
TEST_F(RmutilHostileText, OutsideAUtf8LocaleTextForPeopleIsAscii) {
  const std::string file = File("a.dat");
  ASSERT_EQ(Run({"create", file}).exit, 0);
  // Code page 437's 0xBE, 0xBD and 0x9B: U+255B, U+255C and U+00A2; in
  // lower case, so that check quotes the name.
  const std::string record = rmtest::Address("1", "BOX", "box \xBE\xBD\x9B");
  WriteBytes(File("in"), record + "\n");
  ASSERT_EQ(Run({"load", file, File("in")}).exit, 0);
  const auto isAscii = [](const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  const std::string utf8Name = File("x\xE2\x95\x9B\xC2\xA2");
  const auto runIn = [&](const std::string& locale, const std::vector<std::string>& args) {
    return RunCommand("LANG=" + locale + " LC_ALL=" + locale + " " + CommandLine(RMUTIL_PATH, args), dir.path().string());
  };
  for (const std::string locale : {"C", "POSIX"}) {
    SCOPED_TRACE(locale);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", file}, {"check", file, "--csv"}, {"history", file}, {"stat", utf8Name}}) {
      SCOPED_TRACE(testing::PrintToString(args));
      const RunResult r = runIn(locale, args);
      EXPECT_TRUE(isAscii(r.out)) << r.out;
      EXPECT_TRUE(isAscii(r.err)) << r.err;
      EXPECT_NE((r.out + r.err).find(args[0] == "stat" ? "x\\u{255B}\\u{00A2}" : "box \\u{255B}\\u{255C}\\u{00A2}"),
                std::string::npos)
          << r.out << r.err;
    }
    EXPECT_EQ(runIn(locale, {"dump", file}).out, record + "\n");
    EXPECT_NE(runIn(locale, {"history", file, "--csv"}).out.find("box \xE2\x95\x9B\xE2\x95\x9C\xC2\xA2"), std::string::npos);
  }
  // A UTF-8 locale shows the characters themselves.
  EXPECT_NE(runIn("C.UTF-8", {"history", file}).out.find("box \xE2\x95\x9B\xE2\x95\x9C\xC2\xA2"), std::string::npos);
}

// The server's own words: a role of the hostile name does not exist, and the
// server says so, quoting the name as it was sent.
TEST_F(RmutilHostileText, WordsOfAServerReachMessagesHarmless) {
  if (const std::string& missing = rm::LoadServerStore(); !missing.empty()) GTEST_SKIP() << missing;
  for (const std::string_view hostile : kHostileTexts) {
    SCOPED_TRACE(std::string(hostile));
    std::string role;
    for (const char c : hostile) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
      role += escape;
    }
    const std::string name = "postgresql://" + role + "@/na_test?host=" + pgtest::SocketDir() + "&file=x";
    const RunResult r = Run({"stat", name});
    ExpectOneSafeLine(r);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
  }
}

}  // namespace

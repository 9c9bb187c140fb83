// How rmutil reads its command line: options anywhere after the command, and
// "--" ending them so that any name can be given.
#include <gtest/gtest.h>

#include "tools/rmutil/command_line.h"
#include "tools/rmutil/failure.h"

namespace {

using rmutil::CommandLine;
using rmutil::ParseCommandLine;

struct Case {
  std::vector<std::string> args;
  std::string file;
  std::optional<std::string> input;
  bool keepCase;
  int key;
};

TEST(CommandLine, DoubleDashEndsTheOptions) {
  const Case cases[] = {
      {{"stat", "--", "a.dat"}, "a.dat", {}, false, 0},
      {{"stat", "--", "--key"}, "--key", {}, false, 0},
      {{"dump", "a.dat", "--key", "1", "--"}, "a.dat", {}, false, 1},
      {{"dump", "--key", "1", "a.dat"}, "a.dat", {}, false, 1},
      {{"import-csv", "a.dat", "--", "--keep-case"}, "a.dat", "--keep-case", false, 0},
      {{"import-csv", "--keep-case", "--", "-a.dat", "--"}, "-a.dat", "--", true, 0},
      {{"import-csv", "a.dat", "in.csv", "--keep-case"}, "a.dat", "in.csv", true, 0},
      {{"load", "a.dat", "--", "-"}, "a.dat", "-", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.input, c.input);
    EXPECT_EQ(line.keepCase, c.keepCase);
    EXPECT_EQ(line.key, c.key);
  }
}

TEST(CommandLine, WhatIsNotAnOptionOfTheCommandIsWrongUse) {
  const std::vector<std::vector<std::string>> wrong = {
      {"stat", "--"},                               // no FILE after the options end
      {"stat", "a.dat", "--", "b.dat"},             // one name too many
      {"load", "a.dat", "--keep-case"},             // an option of import-csv only
      {"import-csv", "a.dat", "in.csv", "more.csv"},
      {"create", "--", "a.dat", "--record-length", "10"},  // after "--" it is a name
      {"dump", "a.dat", "--key", "1", "--key", "2"},       // an option given once only
      {"check", "a.dat", "--csv", "--csv"},
      {"dump", "a.dat", "--key"},                          // its value missing
      {"backup", "a.dat", ""},                             // an empty DEST
      {"history", "a.dat", "--prune-before", "2020-01-01", "10"},
  };
  for (const auto& args : wrong) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_THROW(ParseCommandLine(args), rmutil::UsageError);
  }
}

// Options that may repeat: create's keys in the order given, the last
// record length.
TEST(CommandLine, CreateTakesItsKeysInOrder) {
  const CommandLine line = ParseCommandLine(
      {"create", "a.dat", "--record-length", "9", "--key", "0:2", "--record-length", "10", "--key", "4:3:dup"});
  EXPECT_EQ(line.definition.recordLength, 10);
  ASSERT_EQ(line.definition.keys.size(), 2u);
  EXPECT_EQ(line.definition.keys[1].offset, 4);
  EXPECT_TRUE(line.definition.keys[1].duplicates);
}

// --progress and --quiet go with every command, anywhere before "--"; the
// last one given holds.
TEST(CommandLine, ProgressAndQuietTurnTheLineOnOrOff) {
  const std::pair<std::vector<std::string>, std::optional<bool>> cases[] = {
      {{"import-csv", "a.dat", "in.csv"}, std::nullopt},
      {{"import-csv", "--progress", "a.dat", "in.csv"}, true},
      {{"backup", "a.dat", "b.dat", "--quiet"}, false},
      {{"dump", "--quiet", "a.dat", "--progress"}, true},
      {{"stat", "--", "--quiet"}, std::nullopt},  // a file named --quiet
  };
  for (const auto& [args, progress] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(ParseCommandLine(args).progress, progress);
  }
}

}  // namespace

// demo-setup beside a suite that is already there, and its defaults from the
// demo's data.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/suite/context_file.h"
#include "tests/support/temp_dir.h"
#include "tests/suite/child_process.h"
#include "tests/support/run_command.h"

namespace {

namespace fs = std::filesystem;

class DemoSetup : public ::testing::Test {
 protected:
  // Runs the demo-setup program in a child process with the given arguments and returns its exit
  // status with the bytes it wrote to the two capture files. An exit of -1 means the child did not
  // end by exiting.
  RunResult Run(std::vector<std::string> args) {
    const auto result = suite_test::RunInChild(
        [&] {
          // The argv entries point into the by-value copy args, so they stay valid for the execv
          // call. The program name comes first and a null pointer ends the list.
          std::vector<char*> argv{const_cast<char*>("demo-setup")};
          for (std::string& a : args) argv.push_back(a.data());
          argv.push_back(nullptr);
          ::execv(DEMO_SETUP_PATH, argv.data());
        },
        {"", out, err});
    // A child killed by a signal has no exit status, so -1 stands in for it.
    return {result.exited ? result.status : -1, ReadBytes(out), ReadBytes(err)};
  }
  std::string Dir() const { return suite.path().string(); }
  std::string File(const std::string& name) const { return suite.File(name); }

  TempDir suite, streams;
  // These initialisers call streams.File, so they depend on streams being declared, and therefore
  // constructed, before out and err.
  std::string out = streams.File("out"), err = streams.File("err");
};

// The highest temporary number ("* " and digits) among the demo's addresses.
int HighestTemporaryNumber() {
  // Scans every line of the demo's CSV. For example, a line starting "* 12," yields 12. Lines
  // without the "* " prefix and digits up to the first comma are ignored, and the result is 0 when
  // none match.
  std::istringstream lines(ReadBytes(DEMO_CSV_PATH));
  int highest = 0;
  const std::regex temporary(R"(^\* ([0-9]+),.*)");
  std::smatch match;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, match, temporary)) highest = std::max(highest, std::stoi(match[1]));
  return highest;
}

TEST_F(DemoSetup, TakesTheTemporaryAddressesOfTheDemosDataByDefault) {
  const int highest = HighestTemporaryNumber();
  ASSERT_GT(highest, 0) << "the demo's data has temporary addresses";
  // No count is given, so the count in the written context must come from the demo's data.
  ASSERT_EQ(Run({Dir()}).exit, 0) << ReadBytes(err);
  std::string error;
  const auto context = suite::ReadContextFile(File("suite-context.json"), error);
  ASSERT_TRUE(context) << error;
  EXPECT_EQ(context->TempAddressCount, highest);
  EXPECT_EQ(context->AddressFileName, "addresses.dat");
}

// A suite that is there may be in use: neither of its files is touched, nor
// the one that is missing made, unless --force is given.
TEST_F(DemoSetup, WritesOverAnExistingSuiteOnlyWhenForced) {
  // Each pass leaves exactly one of the two files present, so the refusal is checked whichever of
  // the pair already exists.
  for (const char* present : {"suite-context.json", "control.dat"}) {
    SCOPED_TRACE(present);
    // The forced run of the previous pass leaves both files behind, so both are cleared before the
    // one under test is written.
    fs::remove_all(File("suite-context.json"));
    fs::remove_all(File("control.dat"));
    WriteBytes(File(present), "the operators' own\n");
    const RunResult refused = Run({Dir(), "7"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_EQ(refused.err, "demo-setup: " + File(present) + " is already there; --force writes over it\n");
    EXPECT_EQ(ReadBytes(File(present)), "the operators' own\n");
    // Exactly one entry in the directory shows the refused run created neither the missing file
    // nor anything else.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), fs::directory_iterator()), 1);

    ASSERT_EQ(Run({"--force", Dir(), "7"}).exit, 0) << ReadBytes(err);
    std::string error;
    const auto context = suite::ReadContextFile(File("suite-context.json"), error);
    ASSERT_TRUE(context) << error;
    EXPECT_EQ(context->TempAddressCount, 7);
    // With --force the control file is written in full: four records of 128 bytes, 512 bytes in
    // all.
    EXPECT_EQ(fs::file_size(File("control.dat")), 4u * 128);
  }
  // A link that leads nowhere is something there, too: writing would replace it.
  fs::remove(File("suite-context.json"));
  // The link's target does not exist, so the path is a dangling symlink. The refused run must
  // leave it as a symlink rather than replacing it.
  fs::create_symlink("elsewhere.json", File("suite-context.json"));
  EXPECT_EQ(Run({Dir()}).exit, 1);
  EXPECT_TRUE(fs::is_symlink(File("suite-context.json")));
}

TEST_F(DemoSetup, WrongUseIsOneLineAndAHintToTheHelp) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "no DIR given"},
      {{"--bogus", "."}, "unknown option '--bogus'"},
      {{".", "x"}, "TEMPORARY_ADDRESSES must be a number from 0 to 999, not 'x'"},
      {{".", "1000"}, "TEMPORARY_ADDRESSES must be a number from 0 to 999, not '1000'"},
      {{".", "1", "a.dat", "more"}, "extra argument 'more'"},
  };
  // Each misuse must exit 2 with one error line plus the help hint on stderr and nothing on
  // stdout. The ranges checked include 1000 as the first count above 999.
  for (const auto& [args, problem] : cases) {
    SCOPED_TRACE(problem);
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err, "demo-setup: " + problem + "\nTry 'demo-setup --help'.\n");
    EXPECT_EQ(r.out, "");
  }
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.exit, 0);
  // Help exits 0 and writes to stdout, unlike misuse, and must mention --force.
  EXPECT_NE(help.out.find("--force"), std::string::npos);
}

}  // namespace

// The address file as administrators handle it while the program has an
// activity open: a plain copy holds every confirmed change, a file moved over
// the open one takes none (the next confirmation goes to "ST"), and an older
// copy restored in place is not undone when the program writes again, and
// takes no change that would mix the file as the program read it into it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/recordmanager/tests/rm_test_support.h"
#include "tests/reliability/station.h"
#include "tests/reliability/suite_files.h"

namespace {

namespace fs = std::filesystem;
using namespace reliability;

NewAddress Address(const std::string& custNo, const std::string& name) {
  return {custNo, name, "1 MAIN ST", "SPRINGFIELD", "IL", "62701", "1"};
}

const std::string kAcme = RecordOf(Address("42", "ACME FREIGHT"));
const std::string kBolt = RecordOf(Address("43", "BOLT"));

// Sends keys [from, to), each after the wait that takes it.
void PressAll(Station& s, const Script& script, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k)
    ASSERT_EQ(s.Press(script.keys[k]).rfind("TRANSFER", 0), std::string::npos) << "at key " << k << "\n"
                                                                                 << s.Transcript();
}

std::vector<std::string> Keys(const FileState& state) {
  std::vector<std::string> keys;
  for (const auto& [key, record] : state.records) keys.push_back(key);
  return keys;
}

TEST(FileOnDisk, ACopyDuringAnOpenActivityHoldsTheConfirmedAdd) {
  SuiteFiles files({kAcme, kBolt});
  Station s(files.Command(files.WriteContext("station.json")), files.ErrorFile("station"));
  ASSERT_NE(s.AwaitWait(), "");
  const Script add = AddScript(Address("777", "COPIED WHILE OPEN"));
  // Up to the next empty form after the add: the activity stays open.
  PressAll(s, add, 0, add.confirm + 1);

  const std::string copy = files.dir.File("copy.dat");
  fs::copy_file(files.addressFile, copy);
  const FileState state = InspectAddressFile(copy);
  ASSERT_EQ(state.problem, "");
  EXPECT_EQ(Keys(state), (std::vector<std::string>{"    42", "    43", "   777"}));
  EXPECT_EQ(state.records.at("   777"), add.expected);
  EXPECT_EQ(rmtest::SideFilesInUse(files.dir.File("")), std::vector<std::string>{});

  PressAll(s, add, add.confirm + 1, add.keys.size());
  EXPECT_EQ(s.Press("ESC").rfind("TRANSFER MN", 0), 0u) << s.Transcript();
  EXPECT_EQ(s.Finish(), 0);
}

enum class Kind { Add, Modify, Delete };

struct GoneCase {
  const char* name;
  Kind kind;
  bool replaced;  // another address file moved over it, else removed
  std::string transfer;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class FileGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(FileGone, TheNextConfirmationGoesToStatusAndNoFileChanges) {
  const GoneCase& c = GetParam();
  SuiteFiles files({kAcme, kBolt});
  // The open file is watched through a second name made beforehand.
  const std::string old = files.dir.File("old.dat");
  fs::create_hard_link(files.addressFile, old);
  Station s(files.Command(files.WriteContext("station.json")), files.ErrorFile("station"));
  ASSERT_NE(s.AwaitWait(), "");
  const Script script = c.kind == Kind::Add      ? AddScript(Address("777", "NEVER ON FILE"))
                        : c.kind == Kind::Modify ? ModifyScript("42", kAcme, "NAME THAT GOES NOWHERE 0000001")
                                                 : DeleteScript("42");
  PressAll(s, script, 0, script.confirm);
  ASSERT_NE(s.lastWait().find("Press ENTER to"), std::string::npos) << s.Transcript();

  // As an administrator would: a new file built elsewhere, then moved in.
  SuiteFiles other({RecordOf(Address("1", "NEW FILE ONE")), RecordOf(Address("2", "NEW FILE TWO"))});
  if (c.replaced)
    fs::rename(other.addressFile, files.addressFile);
  else
    fs::remove(files.addressFile);
  const std::string oldBefore = ReadBytes(old);
  const std::string newBefore = c.replaced ? ReadBytes(files.addressFile) : "";

  EXPECT_EQ(s.Press("ENTER").substr(0, c.transfer.size()), c.transfer) << s.Transcript();
  EXPECT_EQ(s.Finish(), 0);
  EXPECT_EQ(ReadBytes(old), oldBefore);
  const FileState oldState = InspectAddressFile(old);
  EXPECT_EQ(oldState.problem, "");
  EXPECT_EQ(Keys(oldState), (std::vector<std::string>{"    42", "    43"}));
  if (c.replaced) {
    EXPECT_EQ(ReadBytes(files.addressFile), newBefore);
    const FileState newState = InspectAddressFile(files.addressFile);
    EXPECT_EQ(newState.problem, "");
    EXPECT_EQ(Keys(newState), (std::vector<std::string>{"     1", "     2"}));
  }
  EXPECT_EQ(rmtest::SideFilesInUse(files.dir.File("")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    FileOnDisk, FileGone,
    ::testing::Values(GoneCase{"AddAfterAnotherFileMovedOverIt", Kind::Add, true, "TRANSFER ST NA3639 2"},
                      GoneCase{"ModifyAfterAnotherFileMovedOverIt", Kind::Modify, true, "TRANSFER ST NA3629 2"},
                      GoneCase{"DeleteAfterAnotherFileMovedOverIt", Kind::Delete, true, "TRANSFER ST NA3653 2"},
                      GoneCase{"AddAfterItWasRemoved", Kind::Add, false, "TRANSFER ST NA3639 12"},
                      GoneCase{"DeleteAfterItWasRemoved", Kind::Delete, false, "TRANSFER ST NA3653 12"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// cp backup.dat ADDRESS.DAT while the add form is open, then two more adds.
TEST(FileOnDisk, ARestoreInPlaceIsNotUndoneByTheOpenActivity) {
  SuiteFiles files({kAcme, kBolt});
  const std::string backup = ReadBytes(files.addressFile);
  Station s(files.Command(files.WriteContext("station.json")), files.ErrorFile("station"));
  ASSERT_NE(s.AwaitWait(), "");
  const Script lost = AddScript(Address("777", "ADDED BEFORE THE RESTORE"));
  PressAll(s, lost, 0, lost.confirm + 1);

  {  // Truncated and rewritten in place, as cp does: the inode stays.
    std::ofstream out(files.addressFile, std::ios::binary | std::ios::trunc);
    out << backup;
  }
  // The next two adds of the same open activity, then back to the menu.
  const Script next = AddScript(Address("888", "ADDED AFTER THE RESTORE"));
  PressAll(s, next, 1, next.confirm + 1);
  const Script last = AddScript(Address("999", "AND ONE MORE"));
  PressAll(s, last, 1, last.keys.size());
  EXPECT_EQ(s.Press("ESC").rfind("TRANSFER MN", 0), 0u) << s.Transcript();
  EXPECT_EQ(s.Finish(), 0);

  const FileState state = InspectAddressFile(files.addressFile);
  ASSERT_EQ(state.problem, "");
  EXPECT_EQ(Keys(state), (std::vector<std::string>{"    42", "    43", "   888", "   999"}));
  EXPECT_EQ(state.records.at("   888"), next.expected);
  EXPECT_EQ(rmtest::SideFilesInUse(files.dir.File("")), std::vector<std::string>{});
}

// A restore in place with `cp` while the program has an activity open, at
// the confirmation of an add, a modify or a delete. The station's own add
// came after the copy was taken; the copy then had one change of its own
// (made on it as on another machine), so that its header carries the change
// counter and size that the station last saw of the file, and SQLite would
// take its cache of the old file for the restored one. In the "reused"
// cases another station adds a record to the restored file, which hands out
// again the record number of the station's own add, the record being
// changed.
enum class Restored { AsRead, NumberReused };

struct RestoreCase {
  const char* name;
  Kind kind;
  Restored restored;
  std::string transfer;  // "" when the change is made
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class RestoreInPlace : public ::testing::TestWithParam<RestoreCase> {};

// Runs `argv` to its end; its exit status. Standard output goes to `output`
// when given.
int RunProgram(const std::vector<std::string>& argv, const std::string& output = "") {
  return rmtest::WaitExit(rmtest::Spawn([&] {
    if (!output.empty()) {
      const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    return 127;
  }));
}

// One change through the record manager, as another station would make it.
void ChangeRecord(const std::string& path, const std::string& key0, const std::string& record) {
  auto manager = rm::MakeRecordManager();
  rmtest::Station other(*manager);
  ASSERT_EQ(other.Open(path), rm::kOk);
  if (key0.empty()) {
    ASSERT_EQ(other.Put(rm::kInsert, record), rm::kOk);
  } else {
    ASSERT_EQ(other.Get(rm::kGetEqual, 0, key0), rm::kOk);
    ASSERT_EQ(other.Put(rm::kUpdate, record), rm::kOk);
  }
}

TEST_P(RestoreInPlace, TheChangeGoesIntoTheRestoredFileOnlyWhereItCannotUndoIt) {
  const RestoreCase& c = GetParam();
  SuiteFiles files({kAcme, kBolt});
  const std::string backup = files.dir.File("backup.dat");
  fs::copy_file(files.addressFile, backup);
  Station s(files.Command(files.WriteContext("station.json")), files.ErrorFile("station"));
  ASSERT_NE(s.AwaitWait(), "");
  const NewAddress own = Address("777", "ADDED AFTER THE BACKUP");
  const Script first = AddScript(own);
  PressAll(s, first, 0, first.keys.size());

  const bool reused = c.restored == Restored::NumberReused;
  const std::string changed = reused ? RecordOf(own) : kAcme;
  const std::string custNo = reused ? "777" : "42";
  const Script script = c.kind == Kind::Add      ? AddScript(Address("888", "ADDED ACROSS THE RESTORE"))
                        : c.kind == Kind::Modify ? ModifyScript(custNo, changed, "NAME CONFIRMED ACROSS RESTORES")
                                                 : DeleteScript(custNo);
  PressAll(s, script, 0, script.confirm);
  ASSERT_NE(s.lastWait().find("Press ENTER to"), std::string::npos) << s.Transcript();

  const std::string kBoltRestored = RecordOf(Address("43", "BOLT AS RESTORED"));
  const std::string kReuser = RecordOf(Address("555", "ADDED TO THE RESTORED FILE"));
  if (!reused) ChangeRecord(backup, "    43", kBoltRestored);
  ASSERT_EQ(RunProgram({"cp", backup, files.addressFile}), 0);
  if (reused) ChangeRecord(files.addressFile, "", kReuser);

  std::map<std::string, std::string> expected = {{"    42", kAcme}, {"    43", reused ? kBolt : kBoltRestored}};
  if (reused) expected["   555"] = kReuser;
  const std::string answer = s.Press("ENTER");
  if (c.transfer.empty()) {
    ASSERT_EQ(answer.rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
    PressAll(s, script, script.confirm + 1, script.keys.size());
    EXPECT_EQ(s.Press("ESC").rfind("TRANSFER MN", 0), 0u) << s.Transcript();
    if (c.kind == Kind::Add) expected["   888"] = script.expected;
    if (c.kind == Kind::Modify) expected[RightJustified(custNo)] = script.expected;
    if (c.kind == Kind::Delete) expected.erase(RightJustified(custNo));
  } else {
    EXPECT_EQ(answer.substr(0, c.transfer.size()), c.transfer) << s.Transcript();
  }
  EXPECT_EQ(s.Finish(), 0);

  const FileState state = InspectAddressFile(files.addressFile);
  ASSERT_EQ(state.problem, "");
  EXPECT_EQ(state.records, expected);
  EXPECT_EQ(rmtest::SideFilesInUse(files.dir.File("")), std::vector<std::string>{});

  // The counts the station kept include its add that the restore took back:
  // the audit names the difference.
  const std::optional<int> control = ControlCount(ReadBytes(files.controlFile));
  ASSERT_TRUE(control.has_value());
  const std::string report = files.dir.File("check.txt");
  const int checked = RunProgram({RMUTIL_PATH, "check", files.addressFile, "--control", files.controlFile}, report);
  const bool drift = *control != static_cast<int>(expected.size());
  EXPECT_EQ(checked, drift ? 3 : 0) << ReadBytes(report);
  EXPECT_EQ(ReadBytes(report).find("AddressCount: record 3 of the control file") != std::string::npos, drift)
      << ReadBytes(report);
}

INSTANTIATE_TEST_SUITE_P(
    FileOnDisk, RestoreInPlace,
    ::testing::Values(RestoreCase{"Add", Kind::Add, Restored::AsRead, ""},
                      RestoreCase{"ModifyOfARecordAsRead", Kind::Modify, Restored::AsRead, ""},
                      RestoreCase{"DeleteOfARecordAsRead", Kind::Delete, Restored::AsRead, ""},
                      RestoreCase{"ModifyOfARecordWhoseNumberWasReused", Kind::Modify, Restored::NumberReused,
                                  "TRANSFER ST NA3629 80"},
                      RestoreCase{"DeleteOfARecordWhoseNumberWasReused", Kind::Delete, Restored::NumberReused,
                                  "TRANSFER ST NA3653 80"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A read of the lookup window fails when the file under the open window is
// overwritten with one that is no address file: ST learns that read's status,
// under the activity's tag.
TEST(FileOnDisk, AFailedReadOfTheLookupWindowReachesStatusWithItsStatus) {
  const struct {
    const char* activity;
    const char* transfer;
  } cases[] = {{"1", "TRANSFER ST LookUp-NA add 30"},
               {"2", "TRANSFER ST LookUp-NA mod 30"},
               {"3", "TRANSFER ST LookUp-inq 30"},
               {"4", "TRANSFER ST LookUp-inq 30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.transfer);
    SuiteFiles files({kAcme, kBolt});
    Station s(files.Command(files.WriteContext("station.json")), files.ErrorFile("station"));
    ASSERT_NE(s.AwaitWait(), "");
    ASSERT_EQ(s.Press(c.activity).rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
    ASSERT_EQ(s.Press("F10").rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
    ASSERT_EQ(RunProgram({"cp", files.controlFile, files.addressFile}), 0);
    // The transfer line goes on with the context's AddressCount.
    EXPECT_EQ(s.Press("PGDN").rfind(std::string(c.transfer) + " ", 0), 0u) << s.Transcript();
    EXPECT_EQ(s.Finish(), 0);
  }
}

}  // namespace

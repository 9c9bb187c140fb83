// Damaged inputs: an address file cut short or full of garbage, a control file
// that cannot be written (read-only, or on a full disk), a context file cut
// off in the middle. Each ends in the clear error or the transfer to "ST" that
// the suite expects, and no file changes that should not.
//
// Each failing system call of the control record's write has its case in
// tests/storage/control_record_test.cpp, reached through the file seam. Here
// the whole program meets real files: a directory in place of the control
// file and /dev/full, and one real full disk, a small tmpfs filled up in a
// mount namespace of this test process's own (skipped where that is not
// allowed).
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/suite/context_file.h"
#include "tests/reliability/station.h"
#include "tests/reliability/suite_files.h"
#include "tests/support/program_fixture.h"

namespace {

using namespace reliability;
namespace fs = std::filesystem;

std::vector<std::string> ManyRecords(int n) {
  std::vector<std::string> records;
  for (int i = 1; i <= n; ++i)
    records.push_back(AddressRecord(RightJustified(std::to_string(i)), "CUSTOMER " + std::to_string(i),
                                    "AB" + std::to_string(i % 97), "1 MAIN ST", "", "SPRINGFIELD", "IL", "62701"));
  return records;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Garbage(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The names in a folder with the bytes of each regular file.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out[e.path().filename().string()] = e.is_regular_file() ? ReadBytes(e.path().string()) : "<not a file>";
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of two context files (one field a line) that differ, but for
// those of the fields `allowed`.
std::string ContextChanges(const std::string& before, const std::string& after, const std::set<std::string>& allowed) {
  const std::vector<std::string> a = Lines(before), b = Lines(after);
  if (a.size() != b.size()) return "the context went from " + std::to_string(a.size()) + " to " +
                                   std::to_string(b.size()) + " lines";
  std::string out;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    std::string field = a[i].substr(0, a[i].find(':'));
    field.erase(0, field.find_first_not_of(' '));
    if (!allowed.count(field)) out += a[i] + " became " + b[i] + "\n";
  }
  return out;
}

// The bytes of a control file that is a regular file; /dev/full reads forever.
std::string ControlBytes(const std::string& path) { return fs::is_regular_file(path) ? ReadBytes(path) : ""; }

const std::set<std::string> kStatusFields = {"\"ErrorLocation\"", "\"FileStatus\""};

// ---------------------------------------------------------------------------
// The address file.

struct AddressDamage {
  const char* name;
  std::function<void(const std::string& path)> damage;
};

void PrintTo(const AddressDamage& c, std::ostream* os) { *os << c.name; }

class DamagedAddressFile : public ::testing::TestWithParam<AddressDamage> {};

TEST_P(DamagedAddressFile, StartUpGoesToStatusWith30AndChangesNothing) {
  SuiteFiles files(ManyRecords(300));
  GetParam().damage(files.addressFile);
  const std::string context = files.WriteContext("context.json");
  const auto before = Snapshot(files.dir.path());
  // The checks of the other tests must see the damage too.
  EXPECT_NE(InspectAddressFile(files.addressFile).problem, "");

  Station station(files.Command(context), files.ErrorFile("station"));
  EXPECT_EQ(station.AwaitWait(), "TRANSFER ST NA3358 30 0") << station.Transcript();
  EXPECT_EQ(station.Finish(), 0);
  EXPECT_EQ(ReadBytes(files.ErrorFile("station")), "");

  auto after = Snapshot(files.dir.path());
  after.erase("station.stderr");
  EXPECT_EQ(ContextChanges(before.at("context.json"), after.at("context.json"), kStatusFields), "");
  after["context.json"] = before.at("context.json");
  EXPECT_TRUE(after == before) << "a file changed, or one appeared or went";
}

std::string Cut(const std::string& path, std::size_t size) { return ReadBytes(path).substr(0, size); }

INSTANTIATE_TEST_SUITE_P(
    DamagedInputs, DamagedAddressFile,
    ::testing::Values(
        AddressDamage{"Empty", [](const std::string& p) { WriteBytes(p, ""); }},
        AddressDamage{"CutInTheHeader", [](const std::string& p) { WriteBytes(p, Cut(p, 60)); }},
        AddressDamage{"CutAfterThePageOfTheDefinition", [](const std::string& p) { WriteBytes(p, Cut(p, 4096)); }},
        AddressDamage{"CutInTheMiddle", [](const std::string& p) { WriteBytes(p, Cut(p, ReadBytes(p).size() / 2 + 123)); }},
        AddressDamage{"LastPageMissing", [](const std::string& p) { WriteBytes(p, Cut(p, ReadBytes(p).size() - 4096)); }},
        AddressDamage{"Garbage", [](const std::string& p) { WriteBytes(p, Garbage(65536, 1)); }},
        AddressDamage{"GarbageAfterAGoodHeader",
                      [](const std::string& p) {
                        const std::string bytes = ReadBytes(p);
                        WriteBytes(p, bytes.substr(0, 100) + Garbage(bytes.size() - 100, 2));
                      }},
        AddressDamage{"TextInstead",
                      [](const std::string& p) { WriteBytes(p, "CustNo,Name\n42,ACME FREIGHT\n"); }},
        AddressDamage{"AnotherSqliteDatabase",
                      [](const std::string& p) {
                        fs::remove(p);
                        sqlite3* db = nullptr;
                        sqlite3_open(p.c_str(), &db);
                        sqlite3_exec(db, "CREATE TABLE record (data BLOB); INSERT INTO record VALUES (x'00')",
                                     nullptr, nullptr, nullptr);
                        sqlite3_close(db);
                      }},
        AddressDamage{"DirectoryInstead",
                      [](const std::string& p) {
                        fs::remove(p);
                        fs::create_directory(p);
                      }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The pages of the records hold garbage, the first six (the definition, the
// count and the roots of the table and its two keys) are sound: the program
// starts, and the first read of a record ends the run with that read's tag
// and 30.
TEST(DamagedAddressPages, TheReadThatMeetsThemGoesToStatusWith30) {
  SuiteFiles files(ManyRecords(300));
  std::string bytes = ReadBytes(files.addressFile);
  ASSERT_GT(bytes.size(), 12u * 4096);
  bytes.replace(6 * 4096, bytes.size() - 6 * 4096, Garbage(bytes.size() - 6 * 4096, 3));
  WriteBytes(files.addressFile, bytes);
  const std::string control = ReadBytes(files.controlFile);

  Station station(files.Command(files.WriteContext("context.json")), files.ErrorFile("station"));
  ASSERT_NE(station.AwaitWait(), "");
  station.Press("3");
  // The first read: the record at or after the lowest number.
  EXPECT_EQ(station.Press("ENTER"), "TRANSFER ST NA3668 30 300") << station.Transcript();
  EXPECT_EQ(station.Finish(), 0);
  EXPECT_EQ(ReadBytes(files.addressFile), bytes);
  EXPECT_EQ(ReadBytes(files.controlFile), control);
}

// ---------------------------------------------------------------------------
// The control file.

// A mount namespace of this process's own, its mounts private, so that the
// mounts below vanish with the process and are never seen outside it.
bool OwnMounts() {
  static const bool ok = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return ok;
}

class Mounted {
 public:
  explicit Mounted(std::string at) : at_(std::move(at)) {}
  ~Mounted() { ::umount2(at_.c_str(), MNT_DETACH); }

 private:
  std::string at_;
};

// Fills the file system of `dir` to the last byte.
void FillUp(const std::string& dir) {
  std::ofstream filler(dir + "/filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  std::ofstream(dir + "/filler-small", std::ios::binary) << std::string(1, 'x');
}

struct ControlCase {
  const char* name;
  // Makes the control file unwritable; false to skip where that cannot be done.
  std::function<bool(SuiteFiles&, std::vector<std::unique_ptr<Mounted>>&)> spoil;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class UnwritableControlFile : public ::testing::TestWithParam<ControlCase> {};

TEST_P(UnwritableControlFile, AddAndDeleteGoToStatusWithNA3690And2AndChangeNothing) {
  SuiteFiles files(ManyRecords(3));
  std::vector<std::unique_ptr<Mounted>> mounts;
  if (!GetParam().spoil(files, mounts)) GTEST_SKIP() << "cannot mount here";
  const std::string controlBefore = ControlBytes(files.controlFile);
  const FileState recordsBefore = InspectAddressFile(files.addressFile);
  ASSERT_EQ(recordsBefore.problem, "");

  const Script add = AddScript({"777", "NEW CUSTOMER", "2 HIGH ST", "PEORIA", "IL", "62702", "0"});
  const Script remove = DeleteScript("2");
  for (const Script* script : {&add, &remove}) {
    SCOPED_TRACE(script == &add ? "add" : "delete");
    const std::string context = files.WriteContext("context.json");
    Station station(files.Command(context), files.ErrorFile("station"));
    ASSERT_NE(station.AwaitWait(), "");
    for (std::size_t k = 0; k < script->confirm; ++k) station.Press(script->keys[k]);
    ASSERT_NE(station.lastWait().find("Press ENTER to"), std::string::npos) << station.Transcript();
    EXPECT_EQ(station.Press("ENTER"), "TRANSFER ST NA3690 2 3") << station.Transcript();
    EXPECT_EQ(station.Finish(), 0);

    std::string error;
    const auto handedOn = suite::ReadContextFile(context, error);
    ASSERT_TRUE(handedOn) << error;
    EXPECT_EQ(handedOn->AddressCount, 3) << "the count handed on is the count on file";
    const FileState after = InspectAddressFile(files.addressFile);
    EXPECT_EQ(after.problem, "");
    EXPECT_EQ(after.records, recordsBefore.records);
    EXPECT_EQ(ControlBytes(files.controlFile), controlBefore);
  }
  EXPECT_EQ(ReadBytes(files.ErrorFile("station")), "");
}

INSTANTIATE_TEST_SUITE_P(
    DamagedInputs, UnwritableControlFile,
    ::testing::Values(
        ControlCase{"DirectoryInstead",
                    [](SuiteFiles& f, auto&) {
                      fs::remove(f.controlFile);
                      return fs::create_directory(f.controlFile);
                    }},
        // Reads give zeros, writes fail with ENOSPC.
        ControlCase{"DevFull",
                    [](SuiteFiles& f, auto&) {
                      f.controlFile = "/dev/full";
                      return true;
                    }},
        // A file shorter than three records is extended: on a full disk it
        // cannot be, and stays as it was.
        ControlCase{"EmptyOnAFullDisk",
                    [](SuiteFiles& f, auto& mounts) {
                      const std::string disk = f.dir.File("disk");
                      fs::create_directory(disk);
                      if (!OwnMounts() || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
                      mounts.push_back(std::make_unique<Mounted>(disk));
                      f.controlFile = disk + "/CONTROL.DAT";
                      WriteBytes(f.controlFile, "");
                      FillUp(disk);
                      return true;
                    }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------
// The address file on a full disk: the insert fails with 18 and leaves the
// file as it was.
TEST(AddressFileOnAFullDisk, InsertGoesToStatusWith18AndTheFileStaysSound) {
  SuiteFiles files(ManyRecords(3));
  const std::string disk = files.dir.File("disk");
  fs::create_directory(disk);
  if (!OwnMounts() || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount";
  Mounted mounted(disk);
  fs::copy_file(files.addressFile, disk + "/ADDRESS.DAT");
  files.addressFile = disk + "/ADDRESS.DAT";
  const FileState before = InspectAddressFile(files.addressFile);
  ASSERT_EQ(before.problem, "");
  const std::string controlBefore = ReadBytes(files.controlFile);

  Station station(files.Command(files.WriteContext("context.json")), files.ErrorFile("station"));
  ASSERT_NE(station.AwaitWait(), "");
  const Script add = AddScript({"777", "NEW CUSTOMER", "2 HIGH ST", "PEORIA", "IL", "62702", "0"});
  for (std::size_t k = 0; k < add.confirm; ++k) station.Press(add.keys[k]);
  ASSERT_NE(station.lastWait().find("Press ENTER to"), std::string::npos) << station.Transcript();
  FillUp(disk);
  EXPECT_EQ(station.Press("ENTER"), "TRANSFER ST NA3639 18 3") << station.Transcript();
  EXPECT_EQ(station.Finish(), 0);
  EXPECT_EQ(ReadBytes(files.controlFile), controlBefore) << "the count is put back";

  fs::remove(disk + "/filler");
  fs::remove(disk + "/filler-small");
  const FileState after = InspectAddressFile(files.addressFile);
  EXPECT_EQ(after.problem, "");
  EXPECT_EQ(after.records, before.records);
  EXPECT_EQ(ReadBytes(files.ErrorFile("station")), "");
}

// ---------------------------------------------------------------------------
// The context file cut off in the middle, read by the real program: one line
// on standard error naming the file, status 2, the terminal untouched and no
// file changed.
TEST(TruncatedContext, NaExits2NamingTheFileAndTouchesNothing) {
  SuiteFiles files(ManyRecords(3));
  suite::SuiteContext ctx = files.Context();
  ctx.HeaderName = "M\x81LLER & S\x94HNE";  // code page 437 letters, two bytes each in UTF-8
  const std::string full = ReadBytes(files.WriteContext("full.json", &ctx));
  const std::size_t end = full.rfind('}');
  // Empty, one byte, in a key, between the two bytes of a letter, in the
  // zone table, just before the last brace; then anywhere.
  std::vector<std::size_t> cuts = {0, 1, full.find("\"HeaderName\"") + 5, full.find("\xc3\xbc") + 1,
                                   full.find("\"values\"") + 100, end};
  std::mt19937 rng(1);
  while (cuts.size() < 40) cuts.push_back(std::uniform_int_distribution<std::size_t>(2, end - 1)(rng));

  const std::string context = files.dir.File("suite-context.json");
  for (std::size_t cut : cuts) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut) + " of " + std::to_string(full.size()));
    const std::string errors = files.dir.File("na.stderr");
    fs::remove(errors);
    WriteBytes(context, full.substr(0, cut));
    const auto before = Snapshot(files.dir.path());
    Station na({"/usr/bin/env", "SUITE_CONTEXT=" + context, "SUITE_DIR=" + files.dir.path().string(), "TERM=dumb",
                NA_PATH},
               errors);
    EXPECT_EQ(na.Finish(), 2);
    EXPECT_EQ(na.Transcript(), "") << "nothing on standard output";
    const std::string message = ReadBytes(errors);
    EXPECT_EQ(message.rfind("NA: " + context, 0), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    auto after = Snapshot(files.dir.path());
    after.erase("na.stderr");
    EXPECT_TRUE(after == before) << "a file changed, or one appeared or went";
  }
}

// A NUL in a file's name would cut it short: the real program refuses the
// context as it refuses any it cannot read.
TEST(UnreadableContext, ANulInAFilesNameEndsNaWith2AndTouchesNothing) {
  SuiteFiles files(ManyRecords(3));
  for (const char* field : {"AddressFileName", "ControlFileName"}) {
    SCOPED_TRACE(field);
    suite::SuiteContext ctx = files.Context();
    suite::Text& name = std::string(field) == "AddressFileName" ? ctx.AddressFileName : ctx.ControlFileName;
    name += std::string("\0.old", 5);
    const std::string context = files.WriteContext("suite-context.json", &ctx);
    ASSERT_NE(ReadBytes(context).find("\\u0000.old"), std::string::npos);
    const std::string errors = files.dir.File("na.stderr");
    fs::remove(errors);
    const auto before = Snapshot(files.dir.path());
    Station na({"/usr/bin/env", "SUITE_CONTEXT=" + context, "SUITE_DIR=" + files.dir.path().string(), "TERM=dumb",
                NA_PATH},
               errors);
    EXPECT_EQ(na.Finish(), 2);
    const std::string message = ReadBytes(errors);
    EXPECT_EQ(message, "NA: " + context + ": field \"" + field + "\": character U+0000 at position " +
                           std::to_string(name.size() - 4) + " cannot be in a file name\n");
    auto after = Snapshot(files.dir.path());
    after.erase("na.stderr");
    EXPECT_TRUE(after == before) << "a file changed, or one appeared or went";
  }
}

// Numbers that no double holds, in other programs' keys, go on to the next
// program byte for byte.
TEST(UnreadableContext, OtherProgramsNumbersBeyondADoubleAreHandedOnAsWritten) {
  SuiteFiles files(ManyRecords(3));
  suite::SuiteContext ctx = files.Context();
  const std::vector<std::pair<std::string, std::string>> numbers = {
      {"XHuge", "1e400"}, {"XNegative", "-1e400"}, {"XTiny", "1e-400"}, {"XDigits", "9" + std::string(399, '0')}};
  for (const auto& [key, value] : numbers) suite::SetForeignField(ctx, key, value);
  const std::string context = files.WriteContext("context.json", &ctx);
  Station s(files.Command(context), files.ErrorFile("station"));
  ASSERT_NE(s.AwaitWait(), "") << s.Transcript();
  EXPECT_EQ(s.Press("ESC").rfind("TRANSFER MN", 0), 0u) << s.Transcript();
  EXPECT_EQ(s.Finish(), 0);
  const std::string handedOn = ReadBytes(context);
  for (const auto& [key, value] : numbers)
    EXPECT_NE(handedOn.find("\n  \"" + key + "\": " + value + ",\n"), std::string::npos) << key << "\n" << handedOn;
}

}  // namespace

// The permission bits of every file NA and rmutil make, under a umask that
// lets others read (022) and one that does not (077): a new file is made as
// the umask allows, a copy of a file is open to no more people than the file,
// and a file rewritten keeps the bits it had, its set-id bits excepted.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/recordmanager/tests/rm_test_support.h"
#include "platform/suite/context_file.h"

namespace {

namespace fs = std::filesystem;
using rmtest::Address;

// Runs rmutil under `umask`; true when it answered 0.
bool Rmutil(const TempDir& dir, mode_t umask, const std::string& args) {
  char mask[8];
  std::snprintf(mask, sizeof mask, "%03o", static_cast<unsigned>(umask));
  const std::string command = std::string("umask ") + mask + "; " + RMUTIL_PATH + " " + args + " > /dev/null 2> '" +
                              dir.File("err") + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// An address file of `mode`, made under no umask of the test's.
std::string AddressFile(const TempDir& dir, const std::string& name, mode_t mode) {
  const std::string path = dir.File(name);
  rmtest::MakeAddressFile(path, {Address("1"), Address("2")});
  EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  return path;
}

// The context written back as NA and ST write it, under `umask`, over a file
// of `mode`, or where none stands (`mode` 0).
mode_t ContextWrittenOver(const TempDir& dir, mode_t umask, mode_t mode) {
  const std::string path = dir.File("ctx.json");
  fs::remove(path);
  if (mode != 0) {
    WriteBytes(path, "{}");
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  }
  suite::SuiteContext context;
  std::string error;
  const mode_t old = ::umask(umask);
  const bool written = suite::WriteContextFile(path, context, error);
  ::umask(old);
  EXPECT_TRUE(written) << error;
  return ModeOf(path);
}

TEST(FileModes, EveryFileMadeIsOpenToNoMoreThanItShouldBe) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<mode_t(mode_t umask)> make;  // makes the file, gives its bits
    mode_t under022, under077;
  };
  const auto made = [&](const std::string& args, const std::string& file) {
    return [&dir, args, file](mode_t umask) {
      fs::remove(dir.File(file));
      fs::remove(dir.File(file + "-journal"));
      EXPECT_TRUE(Rmutil(dir, umask, args)) << ReadBytes(dir.File("err"));
      return ModeOf(dir.File(file));
    };
  };
  const std::string private600 = AddressFile(dir, "private.dat", 0600);
  const std::string shared644 = AddressFile(dir, "shared.dat", 0644);
  const std::string group660 = AddressFile(dir, "group.dat", 0660);
  const Case cases[] = {
      {"create", made("create " + dir.File("new.dat"), "new.dat"), 0644, 0600},
      {"backup of 0600", made("backup " + private600 + " " + dir.File("b.dat"), "b.dat"), 0600, 0600},
      {"backup of 0644", made("backup " + shared644 + " " + dir.File("b.dat"), "b.dat"), 0644, 0644},
      {"backup of 0660", made("backup " + group660 + " " + dir.File("b.dat"), "b.dat"), 0660, 0660},
      {"copy of 0600", made("copy " + private600 + " " + dir.File("c.dat"), "c.dat"), 0600, 0600},
      {"copy of 0644", made("copy " + shared644 + " " + dir.File("c.dat"), "c.dat"), 0644, 0644},
      {"copy of 0660", made("copy " + group660 + " " + dir.File("c.dat"), "c.dat"), 0660, 0660},
      // The journal a change leaves beside a file has the file's bits,
      // whatever the umask of the program that changed it.
      {"journal of a new file",
       [&](mode_t umask) {
         made("copy " + shared644 + " " + dir.File("j.dat"), "j.dat")(umask);
         return ModeOf(dir.File("j.dat-journal"));
       },
       0644, 0644},
      {"journal of a file made 0640",
       [&](mode_t umask) {
         made("create " + dir.File("j.dat"), "j.dat")(umask);
         EXPECT_EQ(::chmod(dir.File("j.dat").c_str(), 0640), 0);
         WriteBytes(dir.File("one"), Address("1") + "\n");
         EXPECT_TRUE(Rmutil(dir, umask, "load " + dir.File("j.dat") + " " + dir.File("one")));
         return ModeOf(dir.File("j.dat-journal"));
       },
       0640, 0640},
      {"context over 0600", [&](mode_t umask) { return ContextWrittenOver(dir, umask, 0600); }, 0600, 0600},
      {"context over 0644", [&](mode_t umask) { return ContextWrittenOver(dir, umask, 0644); }, 0644, 0644},
      // Set-user-id and set-group-id bits are not carried over.
      {"context over 06755", [&](mode_t umask) { return ContextWrittenOver(dir, umask, 06755); }, 0755, 0755},
      {"context where none stood", [&](mode_t umask) { return ContextWrittenOver(dir, umask, 0); }, 0644, 0600},
  };
  for (const Case& c : cases) {
    for (const mode_t umask : {mode_t{022}, mode_t{077}}) {
      SCOPED_TRACE(std::string(c.what) + (umask == 022 ? " under umask 022" : " under umask 077"));
      EXPECT_EQ(c.make(umask), umask == 022 ? c.under022 : c.under077);
    }
  }
}

// A keyed file on a server has no mode to hand on: a copy from it is made as
// `create` makes a file, whatever the bits of the file it was copied from.
TEST(FileModes, ACopyFromAServerIsMadeAsCreateMakesAFile) {
  TempDir dir;
  const std::string server = pgtest::FreshName("modes");
  const std::string private600 = AddressFile(dir, "private.dat", 0600);
  ASSERT_TRUE(Rmutil(dir, 022, "copy " + private600 + " '" + server + "'")) << ReadBytes(dir.File("err"));
  for (const mode_t umask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(umask);
    fs::remove(dir.File("back.dat"));
    ASSERT_TRUE(Rmutil(dir, umask, "copy '" + server + "' " + dir.File("back.dat"))) << ReadBytes(dir.File("err"));
    EXPECT_EQ(ModeOf(dir.File("back.dat")), umask == 022 ? 0644u : 0600u);
  }
}

}  // namespace

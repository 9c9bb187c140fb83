// rmutil run by root beside another user, nobody, in folders both may write:
// what nobody put there ahead of time never receives root's addresses, and
// never loses root's own folders.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

namespace fs = std::filesystem;
using rmtest::Address;

struct Outcome {
  int exit;
  std::string err;
};

// rmutil with `args`, as root, or as nobody with umask 000 when `asNobody`.
Outcome Rmutil(const rmtest::TempDir& dir, const std::vector<std::string>& args, bool asNobody = false) {
  std::string command = RMUTIL_PATH;
  for (const auto& a : args) command += " '" + a + "'";
  command += " > /dev/null 2> '" + dir.File("err") + "'";
  // Made ahead, so that nobody may write it in a folder of root's.
  ::WriteBytes(dir.File("err"), "");
  ::chmod(dir.File("err").c_str(), 0666);
  const pid_t child = rmtest::Spawn([&] {
    if (asNobody) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) return 100;
      ::umask(0);
    }
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
  });
  return {rmtest::WaitExit(child), rmtest::ReadBytes(dir.File("err"))};
}

std::int64_t Records(const std::string& path) {
  std::int64_t count = -1;
  rm::CountKeyedFileRecords(path, count);
  return count;
}

struct Mode {
  uid_t owner;
  gid_t group;
  mode_t bits;
  bool operator==(const Mode&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Mode& m) {
  return out << "uid " << m.owner << " gid " << m.group << " mode " << std::oct << m.bits << std::dec;
}

Mode ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// A root-owned test folder that nobody may enter, holding `shared` (with
// `sharedMode`) and `private` (root's alone).
class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run rmutil beside a second user";
    const passwd* found = ::getpwnam("nobody");
    if (found == nullptr) GTEST_SKIP() << "no user nobody";
    nobody = found->pw_uid;
    nogroup = found->pw_gid;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    fs::create_directory(priv);
    ASSERT_EQ(::chmod(priv.c_str(), 0700), 0);
  }
  void MakeShared(mode_t mode) {
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
  }

  rmtest::TempDir dir;
  const std::string shared = dir.File("shared");
  const std::string priv = dir.File("private");
  uid_t nobody = 0;
  gid_t nogroup = 0;
};

// `copy FROM TO` onto an existing TO: only root's own file is filled, never
// wider than FROM; whatever nobody made or linked there is refused and left
// as it was. FROM: three addresses, root's, with `fromMode`.
TEST_F(SharedFolder, CopyFillsOnlyThisAccountsOwnFileAndNeverWiderThanFrom) {
  MakeShared(01777);
  const std::string to = shared + "/copy.dat";
  const std::string refusedOwner =
      "rmutil: " + to + ": belongs to another account (uid " + std::to_string(nobody) +
      "); copy fills an existing file only when it belongs to the account that runs it\n";
  struct Case {
    const char* name;
    mode_t fromMode;
    std::function<void()> make;  // makes TO
    std::string err;             // "" when the copy goes through
    Mode after;                  // TO's owner and mode after the copy
  };
  const Case cases[] = {
      {"nobody's file, open to all", 0600, [&] { ASSERT_EQ(Rmutil(dir, {"create", to}, true).exit, 0); }, refusedOwner,
       {nobody, nogroup, 0666}},
      {"nobody's link to nobody's file", 0600,
       [&] {
         ASSERT_EQ(Rmutil(dir, {"create", shared + "/theirs.dat"}, true).exit, 0);
         fs::create_symlink("theirs.dat", to);
         ASSERT_EQ(::lchown(to.c_str(), nobody, nogroup), 0);
       },
       refusedOwner, {nobody, nogroup, 0777}},
      {"nobody's link to a file of root's", 0600,
       [&] {
         ASSERT_EQ(Rmutil(dir, {"create", priv + "/empty.dat"}).exit, 0);
         fs::create_symlink(priv + "/empty.dat", to);
         ASSERT_EQ(::lchown(to.c_str(), nobody, nogroup), 0);
       },
       "rmutil: " + to + ": the symbolic link \"copy.dat\" belongs to uid " + std::to_string(nobody) +
           " and leads to a file of uid 0; a link is followed only when it belongs to root, to this user or to the "
           "owner of what it leads to\n",
       {nobody, nogroup, 0777}},
      {"root's file, open to all", 0600,
       [&] {
         ASSERT_EQ(Rmutil(dir, {"create", to}).exit, 0);
         ASSERT_EQ(::chmod(to.c_str(), 0666), 0);
       },
       "", {0, 0, 0600}},
      {"root's file, narrower than FROM", 0644,
       [&] {
         ASSERT_EQ(Rmutil(dir, {"create", to}).exit, 0);
         ASSERT_EQ(::chmod(to.c_str(), 0600), 0);
       },
       "", {0, 0, 0600}},
      // The group's bits are FROM's group's, never another group's.
      {"root's file in nobody's group", 0640,
       [&] {
         ASSERT_EQ(Rmutil(dir, {"create", to}).exit, 0);
         ASSERT_EQ(::chown(to.c_str(), 0, nogroup), 0);
         ASSERT_EQ(::chmod(to.c_str(), 0660), 0);
       },
       "", {0, 0, 0640}},
  };
  const std::string from = priv + "/secret.dat";
  rmtest::MakeAddressFile(from, {Address("1"), Address("2"), Address("3")});
  ASSERT_EQ(::chown(from.c_str(), 0, 0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(from.c_str(), c.fromMode), 0);
    c.make();
    const Outcome run = Rmutil(dir, {"copy", from, to});
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit, c.err.empty() ? 0 : 1);
    EXPECT_EQ(ModeOf(to), c.after);
    EXPECT_EQ(Records(to), c.err.empty() ? 3 : 0);
    fs::remove_all(shared);
    MakeShared(01777);
    fs::remove(priv + "/empty.dat");
  }
}

// In a folder everyone may write, without the sticky bit, nobody cannot
// remove root's private folder but can rename it to the name a killed
// backup's copy has. The next backup removes only a folder that a backup of
// root's made under that very name: nothing else it finds there loses a byte.
TEST_F(SharedFolder, ABackupRemovesOnlyTheFoldersABackupMadeUnderThatName) {
  MakeShared(0777);
  const std::string from = priv + "/src.dat";
  rmtest::MakeAddressFile(from, {Address("1")});
  // A process id that no process has.
  const std::string leftover = shared + "/bk.dat.backup-2147483647-x";
  const auto folderWith = [](const std::string& path, uid_t owner, const std::string& mark) {
    fs::create_directory(path);
    ::WriteBytes(path + "/precious", "keep me");
    if (!mark.empty()) ::WriteBytes(path + "/.build-folder", mark);
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
    for (const std::string& p : {path, path + "/precious"}) ASSERT_EQ(::chown(p.c_str(), owner, owner), 0);
  };
  struct Case {
    const char* name;
    std::function<void()> make;  // puts a folder holding "precious" at `leftover`
  };
  const Case cases[] = {
      {"a folder of root's, renamed by nobody",
       [&] {
         folderWith(shared + "/data", 0, "");
         const pid_t renamer = rmtest::Spawn([&] {
           if (::setgid(nogroup) != 0 || ::setuid(nobody) != 0) return 100;
           return ::rename((shared + "/data").c_str(), leftover.c_str()) == 0 ? 0 : 101;
         });
         ASSERT_EQ(rmtest::WaitExit(renamer), 0);
       }},
      {"root's build folder of another name, renamed", [&] { folderWith(leftover, 0, "other.dat.backup-1-y"); }},
      {"nobody's folder marked as a build folder",
       [&] { folderWith(leftover, nobody, "bk.dat.backup-2147483647-x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const Outcome run = Rmutil(dir, {"backup", from, shared + "/bk.dat"});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(rmtest::ReadBytes(leftover + "/precious"), "keep me");
    EXPECT_EQ(Records(shared + "/bk.dat"), 1);
    fs::remove_all(shared);
    MakeShared(0777);
  }
}

}  // namespace

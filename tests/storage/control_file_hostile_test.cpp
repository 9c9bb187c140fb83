// A control file that a neighbour has set a trap with, or that is no file at
// all: the whole program adds an address over it. What is refused ends at ST
// with NA3690 and status 2, the system log says why, no record is added and
// no byte of what the name led to changes; a link of the station's own, of
// root's, or of a user to that user's own file, is followed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/recordmanager/change_history.h"
#include "tests/maintenance/activity_fixture.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

// What a neighbour or a mistake put where the control file's name leads.
struct Trap {
  const char* name;
  // Sets the trap; answers the file whose bytes must not change, if any.
  std::function<std::string(Scenario&)> set;
  std::string reason;  // "" when the add goes through
};

const std::string kNotWritten = "I/O error (the file cannot be read or written)";

std::string Entry(const std::string& file, const std::string& reason) {
  const rm::ChangeAuthor station = rm::ThisStation("NA");
  return "transfer from NA to ST: tag NA3690, status 2 (" + kNotWritten + "), file \"" + file + "\", login " +
         station.login + ", host " + station.host + ", reason: " + reason;
}

// A copy of a file that matters, beside the control file.
std::string Precious(Scenario& s) {
  const std::string path = s.dir.File("passwd");
  WriteBytes(path, std::string(512, 'p'));
  return path;
}

void LinkControlFileTo(Scenario& s, const std::string& target) {
  fs::remove(s.controlFile);
  fs::create_symlink(target, s.controlFile);
}

void Chown(const std::string& path, const passwd& user) {
  ASSERT_EQ(::lchown(path.c_str(), user.pw_uid, user.pw_gid), 0) << path << ": " << std::strerror(errno);
}

void AddOver(const Trap& trap) {
  SCOPED_TRACE(trap.name);
  Scenario s;
  const std::string target = trap.set(s);
  const std::string before = target.empty() ? "" : ReadBytes(target);
  s.terminal.Type("1");
  s.Field("42");
  s.TypeAcme();
  s.terminal.Press(Enter);
  const std::string next = s.Start();
  if (trap.reason.empty()) {
    EXPECT_EQ(next, "");
    EXPECT_EQ(s.Records(), std::vector<std::string>{s.acme});
    EXPECT_EQ(ReadBytes(target).substr(256 + 28, 8), " 1      ") << "the count written where the link leads";
    return;
  }
  EXPECT_EQ(next, "ST");
  EXPECT_EQ(s.State().ctx.ErrorLocation, "NA3690");
  EXPECT_EQ(s.State().ctx.FileStatus, 2);
  EXPECT_EQ(s.State().ctx.AddressCount, 0) << "the count put back";
  EXPECT_EQ(s.log.Lines(), std::vector<std::string>{Entry(s.controlFile, trap.reason)});
  EXPECT_TRUE(s.Records().empty());
  if (!target.empty()) {
    EXPECT_EQ(ReadBytes(target), before) << target;
  }
}

TEST(HostileControlFile, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  const Trap traps[] = {
      {"a folder",
       [](Scenario& s) {
         fs::remove(s.controlFile);
         fs::create_directory(s.controlFile);
         return std::string();
       },
       "a folder, not a regular file"},
      // Opened for reading, a pipe without a writer would hold NA for ever.
      {"a named pipe",
       [](Scenario& s) {
         fs::remove(s.controlFile);
         EXPECT_EQ(::mkfifo(s.controlFile.c_str(), 0600), 0);
         return std::string();
       },
       "a named pipe, not a regular file"},
      {"a link to /dev/null",
       [](Scenario& s) {
         LinkControlFileTo(s, "/dev/null");
         return std::string();
       },
       "a character device, not a regular file"},
      {"a link to /dev/zero",
       [](Scenario& s) {
         LinkControlFileTo(s, "/dev/zero");
         return std::string();
       },
       "a character device, not a regular file"},
      // The station's own link, as an administrator moving the suite makes.
      {"this user's link to this user's file",
       [](Scenario& s) {
         const std::string moved = s.dir.File("moved.dat");
         fs::rename(s.controlFile, moved);
         LinkControlFileTo(s, moved);
         return moved;
       },
       ""},
  };
  for (const Trap& trap : traps) AddOver(trap);
}

TEST(HostileControlFile, AnotherUsersLinkLeadsOnlyToThatUsersOwnFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the links of a second user";
  const passwd* found = ::getpwnam("nobody");
  if (found == nullptr) GTEST_SKIP() << "no user nobody";
  const passwd nobody = *found;
  const std::string refused = "the symbolic link \"CONTROL.DAT\" belongs to uid " + std::to_string(nobody.pw_uid) +
                              " and leads to a file of uid 0; a link is followed only when it belongs to root, to "
                              "this user or to the owner of what it leads to";
  const Trap traps[] = {
      {"another user's link to root's copy of the password file",
       [&](Scenario& s) {
         const std::string precious = Precious(s);
         LinkControlFileTo(s, precious);
         Chown(s.controlFile, nobody);
         return precious;
       },
       refused},
      {"another user's link to that user's file",
       [&](Scenario& s) {
         const std::string own = s.dir.File("nobodys.dat");
         fs::rename(s.controlFile, own);
         Chown(own, nobody);
         LinkControlFileTo(s, own);
         Chown(s.controlFile, nobody);
         return own;
       },
       ""},
      {"root's link to another user's file",
       [&](Scenario& s) {
         const std::string own = s.dir.File("nobodys.dat");
         fs::rename(s.controlFile, own);
         Chown(own, nobody);
         LinkControlFileTo(s, own);
         return own;
       },
       ""},
  };
  for (const Trap& trap : traps) AddOver(trap);
}

}  // namespace

// Which names OpenRegularFile opens, and what it refuses and says: the links
// of this user and of root are followed like the system's own, a link of
// another user only to that user's own files, and nothing but a regular file
// is opened.
#include "platform/posix/regular_file_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/posix/unique_fd.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Opened {
  std::string bytes;  // what the descriptor reads, when it opened
  int error = 0;      // errno, when it did not
  std::string why;
};

Opened Open(const std::string& path) {
  Opened out;
  posix::UniqueFd fd(posix::OpenRegularFile(path.c_str(), O_RDONLY | O_CLOEXEC, out.why));
  if (!fd.Valid()) {
    out.error = errno;
    return out;
  }
  char buffer[64];
  const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
  if (n > 0) out.bytes.assign(buffer, static_cast<std::size_t>(n));
  return out;
}

struct Case {
  const char* name;
  std::function<void(const TempDir&)> make;  // makes "name" in the folder, beside "file" ("FILE")
  std::string bytes;                         // read through "name" when it opened
  int error;
  std::string why;
};

void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  WriteBytes(dir.File("file"), "FILE");
  c.make(dir);
  const Opened got = Open(dir.File("name"));
  EXPECT_EQ(got.bytes, c.bytes);
  EXPECT_EQ(got.error, c.error) << std::strerror(got.error);
  EXPECT_EQ(got.why, c.why);
}

void Link(const std::string& target, const std::string& at) { fs::create_symlink(target, at); }

TEST(RegularFileOpen, OpensARegularFileThroughThisUsersLinksAndRefusesAnythingElse) {
  const Case cases[] = {
      {"a file", [](const TempDir& d) { fs::rename(d.File("file"), d.File("name")); }, "FILE", 0, ""},
      {"missing", [](const TempDir&) {}, "", ENOENT, "No such file or directory"},
      {"a link", [](const TempDir& d) { Link("file", d.File("name")); }, "FILE", 0, ""},
      {"a link by its full name", [](const TempDir& d) { Link(d.File("file"), d.File("name")); }, "FILE", 0, ""},
      {"a link to a link through a folder and back",
       [](const TempDir& d) {
         fs::create_directory(d.File("sub"));
         Link("../file", d.File("sub/up"));
         Link("sub/./up", d.File("name"));
       },
       "FILE", 0, ""},
      {"a link through a folder link",
       [](const TempDir& d) {
         fs::create_directory(d.File("real"));
         fs::rename(d.File("file"), d.File("real/file"));
         Link("real", d.File("sub"));
         Link("sub//file", d.File("name"));
       },
       "FILE", 0, ""},
      {"a dangling link", [](const TempDir& d) { Link("gone", d.File("name")); }, "", ENOENT,
       "No such file or directory"},
      {"a loop of links",
       [](const TempDir& d) {
         Link("other", d.File("name"));
         Link("name", d.File("other"));
       },
       "", ELOOP, "Too many levels of symbolic links"},
      {"a folder", [](const TempDir& d) { fs::create_directory(d.File("name")); }, "", EISDIR,
       "a folder, not a regular file"},
      {"a link to a folder", [](const TempDir& d) { Link(d.path().string(), d.File("name")); }, "", EISDIR,
       "a folder, not a regular file"},
      {"a link to a file named as a folder", [](const TempDir& d) { Link("file/", d.File("name")); }, "", ENOTDIR,
       "Not a directory"},
      // Refused before it is opened: opened for reading, a pipe without a
      // writer would hold the open for ever.
      {"a named pipe", [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.File("name").c_str(), 0600), 0); }, "", ENXIO,
       "a named pipe, not a regular file"},
      {"a link to a device", [](const TempDir& d) { Link("/dev/zero", d.File("name")); }, "", ENXIO,
       "a character device, not a regular file"},
  };
  for (const Case& c : cases) Check(c);
}

// Root makes the files and links of a second user, as that user would.
class OtherUsersLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make the files of a second user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    other = nobody->pw_uid;
    otherGroup = nobody->pw_gid;
  }
  static inline uid_t other = 0;
  static inline gid_t otherGroup = 0;
};

void OwnedByOther(const std::string& path, uid_t other, gid_t group) {
  ASSERT_EQ(::lchown(path.c_str(), other, group), 0) << path << ": " << std::strerror(errno);
}

TEST_F(OtherUsersLinks, AreFollowedOnlyToThatUsersOwnFiles) {
  const uid_t u = other;
  const gid_t g = otherGroup;
  const auto refused = [u](const char* link, const char* what) {
    return "the symbolic link \"" + std::string(link) + "\" belongs to uid " + std::to_string(u) + " and leads to " +
           what + " of uid 0; a link is followed only when it belongs to root, to this user or to the owner of what "
           "it leads to";
  };
  const Case cases[] = {
      {"another user's link to root's file",
       [=](const TempDir& d) {
         Link("file", d.File("name"));
         OwnedByOther(d.File("name"), u, g);
       },
       "", EACCES, refused("name", "a file")},
      {"another user's link to that user's file",
       [=](const TempDir& d) {
         Link("file", d.File("name"));
         OwnedByOther(d.File("name"), u, g);
         OwnedByOther(d.File("file"), u, g);
       },
       "FILE", 0, ""},
      {"root's link to another user's file",
       [=](const TempDir& d) {
         Link("file", d.File("name"));
         OwnedByOther(d.File("file"), u, g);
       },
       "FILE", 0, ""},
      // What a link leads to is the end of all the links after it.
      {"another user's link to root's link to root's file",
       [=](const TempDir& d) {
         Link("file", d.File("rootlink"));
         Link("rootlink", d.File("name"));
         OwnedByOther(d.File("name"), u, g);
       },
       "", EACCES, refused("name", "a file")},
      // A folder link redirects the name as well as a file link.
      {"another user's folder link to root's folder",
       [=](const TempDir& d) {
         fs::create_directory(d.File("real"));
         fs::create_directory(d.File("name"));
         fs::rename(d.File("file"), d.File("real/file"));
         Link(d.File("real"), d.File("sub"));
         OwnedByOther(d.File("sub"), u, g);
         fs::remove(d.File("name"));
         Link("sub/file", d.File("name"));
       },
       "", EACCES, refused("sub", "a folder")},
      {"another user's folder link to that user's folder",
       [=](const TempDir& d) {
         fs::create_directory(d.File("real"));
         OwnedByOther(d.File("real"), u, g);
         fs::rename(d.File("file"), d.File("real/file"));
         Link(d.File("real"), d.File("sub"));
         OwnedByOther(d.File("sub"), u, g);
         Link("sub/file", d.File("name"));
       },
       "FILE", 0, ""},
  };
  for (const Case& c : cases) Check(c);
}

// Another user swaps two names in a folder it may write, as fast as it can:
// its own link to root's secret, and root's link to a file of root's that
// anyone may read. Each open must give the file of the link then at the name
// as a whole, owner and text: root's link leads to the public file, the other
// user's link is refused. Never the secret, whatever the interleaving; the
// test is bounded by its count of opens.
TEST_F(OtherUsersLinks, AreJudgedByTheLinkTheirTextIsReadFrom) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string shared = dir.File("shared");
  fs::create_directory(shared);
  OwnedByOther(shared, other, otherGroup);
  WriteBytes(dir.File("secret"), "SECRET");
  WriteBytes(dir.File("public"), "PUBLIC");
  Link(dir.File("public"), shared + "/root");
  Link(dir.File("secret"), shared + "/name");
  OwnedByOther(shared + "/name", other, otherGroup);

  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (::setgid(otherGroup) != 0 || ::setuid(other) != 0) ::_exit(100);
    const posix::UniqueFd folder(::open(shared.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (;;)
      if (::renameat2(folder.Get(), "name", folder.Get(), "root", RENAME_EXCHANGE) != 0) ::_exit(101);
  }
  int publics = 0, refusals = 0, secrets = 0;
  constexpr int kOpens = 20000;
  for (int i = 0; i < kOpens; ++i) {
    const Opened got = Open(shared + "/name");
    if (got.bytes == "PUBLIC") ++publics;
    else if (got.error == EACCES) ++refusals;
    else if (got.bytes == "SECRET") ++secrets;
    else ADD_FAILURE() << got.bytes << " " << got.why;
  }
  ::kill(swapper, SIGKILL);
  int status = 0;
  ::waitpid(swapper, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the swapper stopped early: " << status;
  EXPECT_EQ(secrets, 0) << publics << " public, " << refusals << " refused";
  EXPECT_EQ(publics + refusals + secrets, kOpens);
}

}  // namespace

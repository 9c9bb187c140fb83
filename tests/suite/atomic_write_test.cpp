// Replacing the context file: the old file's permissions, owner and group stay,
// no temporary file is left behind, and a failed write leaves everything as it
// was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/suite/context_file.h"
#include "tests/suite/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

suite::SuiteContext Sample() {
  suite::SuiteContext context;
  context.HeaderName = "NEW CONTENTS";
  return context;
}

TEST(AtomicWrite, ReplacesTheFileKeepingItsPermissions) {
  TempDir dir;
  for (mode_t mode : {0640, 0604, 0600}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.File("ctx.json");
    WriteBytes(path, "{}");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);

    std::string error;
    ASSERT_TRUE(suite::WriteContextFile(path, Sample(), error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_NE(ReadBytes(path).find("NEW CONTENTS"), std::string::npos);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"ctx.json"});
  }
}

// The write replaces what stands at the path and follows nothing: a link put
// in the context file's place is replaced, and its target stays as it was.
TEST(AtomicWrite, ALinkAtThePathIsReplacedNotFollowed) {
  TempDir dir;
  WriteBytes(dir.File("elsewhere.json"), "{}");
  fs::create_symlink("elsewhere.json", dir.path() / "ctx.json");

  std::string error;
  ASSERT_TRUE(suite::WriteContextFile(dir.File("ctx.json"), Sample(), error)) << error;
  EXPECT_FALSE(fs::is_symlink(dir.path() / "ctx.json"));
  EXPECT_NE(ReadBytes(dir.File("ctx.json")).find("NEW CONTENTS"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir.File("elsewhere.json")), "{}");
}

// A context owned by another user and group (a suite account, say) stays
// theirs when root rewrites it.
TEST(AtomicWrite, KeepsTheOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  const std::string path = dir.File("ctx.json");
  WriteBytes(path, "{}");
  ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);

  std::string error;
  ASSERT_TRUE(suite::WriteContextFile(path, Sample(), error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// Where the system does not let the writer give the file away, the write still
// happens, the mode is kept, and the file becomes the writer's.
TEST(AtomicWrite, AnOwnerThatCannotBeKeptDoesNotStopTheWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  const std::string path = dir.File("ctx.json");
  WriteBytes(path, "{}");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  constexpr uid_t kNobody = 65534;

  const auto result = suite_test::RunInChild([&] {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    std::string error;
    ::_exit(suite::WriteContextFile(path, Sample(), error) ? 0 : 4);
  });
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_NE(ReadBytes(path).find("NEW CONTENTS"), std::string::npos);
}

TEST(AtomicWrite, FailureNamesTheFileAndChangesNothing) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(suite::WriteContextFile(dir.File("no-such-dir/ctx.json"), Sample(), error));
  EXPECT_EQ(error.rfind(dir.File("no-such-dir/ctx.json: cannot create a temporary file"), 0), 0u) << error;

  // A directory where the file should be: the rename fails, and the temporary
  // file goes again.
  fs::create_directory(dir.path() / "ctx.json");
  WriteBytes(dir.File("ctx.json/inside"), "kept");
  EXPECT_FALSE(suite::WriteContextFile(dir.File("ctx.json"), Sample(), error));
  EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"ctx.json"});
  EXPECT_EQ(ReadBytes(dir.File("ctx.json/inside")), "kept");
}

}  // namespace

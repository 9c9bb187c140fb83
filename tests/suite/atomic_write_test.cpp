// Replacing the context file: the old file's permissions stay, no temporary
// file is left behind, and a failed write leaves everything as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/suite/context_file.h"
#include "tests/suite/file_text.h"

namespace {

namespace fs = std::filesystem;
using suite_test::ReadText;
using suite_test::WriteText;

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
    WriteText(path, "{}");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);

    std::string error;
    ASSERT_TRUE(suite::WriteContextFile(path, Sample(), error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_NE(ReadText(path).find("NEW CONTENTS"), std::string::npos);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"ctx.json"});
  }
}

TEST(AtomicWrite, FollowsASymbolicLinkAndKeepsIt) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  WriteText(dir.File("real/ctx.json"), "{}");
  fs::create_symlink("real/ctx.json", dir.path() / "link.json");

  std::string error;
  ASSERT_TRUE(suite::WriteContextFile(dir.File("link.json"), Sample(), error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.json"));
  EXPECT_NE(ReadText(dir.File("real/ctx.json")).find("NEW CONTENTS"), std::string::npos);
  EXPECT_EQ(Entries(dir.path() / "real"), std::vector<std::string>{"ctx.json"});
}

TEST(AtomicWrite, FailureNamesTheFileAndChangesNothing) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(suite::WriteContextFile(dir.File("no-such-dir/ctx.json"), Sample(), error));
  EXPECT_EQ(error.rfind(dir.File("no-such-dir/ctx.json: cannot create a temporary file"), 0), 0u) << error;

  // A directory where the file should be: the rename fails, and the temporary
  // file goes again.
  fs::create_directory(dir.path() / "ctx.json");
  WriteText(dir.File("ctx.json/inside"), "kept");
  EXPECT_FALSE(suite::WriteContextFile(dir.File("ctx.json"), Sample(), error));
  EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"ctx.json"});
  EXPECT_EQ(ReadText(dir.File("ctx.json/inside")), "kept");
}

}  // namespace

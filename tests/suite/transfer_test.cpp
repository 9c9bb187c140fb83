// Transfers: the context is written, then the named program replaces this one
// with argument 0 = its name, the same environment and the same directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/suite/context_file.h"
#include "platform/suite/transfer.h"
#include "tests/suite/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using suite_test::RunInChild;

// The suite directory holds the stand-in under the program's name; the child
// works in dir/work, with the context given by SUITE_CONTEXT or, when
// `contextPath` is empty, by default.
struct Suite {
  // Declared first on purpose: members are initialized in declaration order, and work, record and
  // errors are all built from dir.
  TempDir dir;
  std::string work = dir.File("work");
  std::string record = dir.File("record.jsonl");
  std::string errors = dir.File("stderr.txt");

  // The work directory has to exist before any child changes into it.
  Suite() { fs::create_directory(work); }

  void Install(const char* name) const { fs::create_symlink(STANDIN_PATH, dir.path() / name); }

  suite_test::ChildResult Transfer(suite::Program program, const suite::SuiteContext& context,
                                   const std::string& contextPath) const {
    // Everything runs in a child, so the environment changes, the directory change and the exec
    // leave the test process untouched; the child's standard error is collected in `errors`.
    return RunInChild(
        [&] {
          // An empty path unsets the variable, so the default context file in the current
          // directory is used, as the second test checks.
          if (contextPath.empty())
            ::unsetenv("SUITE_CONTEXT");
          else
            ::setenv("SUITE_CONTEXT", contextPath.c_str(), 1);
          ::setenv("SUITE_DIR", dir.path().c_str(), 1);
          ::setenv("STANDIN_OUT", record.c_str(), 1);
          ::unsetenv("STANDIN_ACT_AS_NA");
          fs::current_path(work);
          suite::TransferTo(program, context);
        },
        {"", "", errors});
  }

  // The record is parsed as a single JSON document, so a second start appending a second line
  // would make the parse throw.
  Json Recorded() const { return Json::parse(ReadBytes(record)); }
};

// The "Other" field comes back through ForeignFields, which lets the first test check that such a
// field survives the transfer.
suite::SuiteContext LeavingContext() {
  std::string error;
  auto context = suite::DecodeContext(R"({"Other": [1, {"k": "v"}], "ReturnCode": 0})", "test", error);
  context->ReturnCode = 2;
  context->ErrorLocation = "NA3358";
  return *context;
}

TEST(Transfer, ExecsTheNamedProgramWithTheContextWritten) {
  Suite suite;
  suite.Install("ST");
  const std::string contextPath = suite.dir.File("ctx.json");
  const auto result = suite.Transfer(suite::Program::ST, LeavingContext(), contextPath);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << ReadBytes(suite.errors);

  const Json seen = suite.Recorded();
  EXPECT_EQ(seen["argv"], Json::array({"ST"}));
  EXPECT_EQ(seen["SUITE_CONTEXT"], contextPath);
  EXPECT_EQ(fs::path(seen["cwd"].get<std::string>()), fs::canonical(suite.work));
  std::string error;
  auto received = suite::DecodeContext(seen["context"].get<std::string>(), "received", error);
  ASSERT_TRUE(received) << error;
  EXPECT_EQ(received->ReturnCode, 2);
  EXPECT_EQ(received->ErrorLocation, "NA3358");
  // The foreign field's value comes back as compact JSON text, so [1, {"k": "v"}] is written as
  // [1,{"k":"v"}].
  EXPECT_EQ(suite::ForeignFields(*received).at(0).second, R"([1,{"k":"v"}])");
}

TEST(Transfer, WithoutSuiteContextUsesTheFileInTheCurrentDirectory) {
  Suite suite;
  suite.Install("MN");
  const auto result = suite.Transfer(suite::Program::MN, LeavingContext(), "");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << ReadBytes(suite.errors);
  const Json seen = suite.Recorded();
  EXPECT_TRUE(seen["SUITE_CONTEXT"].is_null());
  EXPECT_EQ(seen["context"].get<std::string>(), ReadBytes(suite.work + "/suite-context.json"));
  EXPECT_NE(seen["context"].get<std::string>().find("\"ReturnCode\": 2"), std::string::npos);
}

// Nothing is installed, so starting MN fails with status 127 and a message naming the path tried,
// while the context file has already been written.
TEST(Transfer, MissingProgramExits127AfterWritingTheContext) {
  Suite suite;  // nothing installed
  const std::string contextPath = suite.dir.File("ctx.json");
  const auto result = suite.Transfer(suite::Program::MN, LeavingContext(), contextPath);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 127);

  const std::string message = ReadBytes(suite.errors);
  EXPECT_EQ(message, "cannot start MN (" + (suite.dir.File("MN")) + "): No such file or directory\n");
  std::string error;
  auto written = suite::ReadContextFile(contextPath, error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(written->ReturnCode, 2);
}

TEST(Transfer, UnwritableContextStartsNothing) {
  Suite suite;
  suite.Install("MN");
  // The directory "missing" does not exist, so the context cannot be written and the transfer
  // stops before starting MN, leaving no record.
  const auto result = suite.Transfer(suite::Program::MN, LeavingContext(), suite.dir.File("missing/ctx.json"));
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(fs::exists(suite.record));
  const std::string message = ReadBytes(suite.errors);
  // rfind from position 0 matches only at the start, so this checks a prefix; the system's error
  // text follows it.
  EXPECT_EQ(message.rfind("cannot hand over to MN: " + (suite.dir.File("missing/ctx.json")) + ": ", 0), 0u) << message;
}

// The context file is named by a link that is pointed at another file between
// start-up and the transfer: the file that was read is the one written, and the
// file the link now names (perhaps another user's) is left alone.
TEST(Transfer, WritesTheFileThatWasReadThoughTheLinkMoved) {
  Suite suite;
  suite.Install("MN");
  fs::create_directory(suite.dir.path() / "real");
  const std::string read = suite.dir.File("real/ctx.json");
  const std::string other = suite.dir.File("real/other.json");
  WriteBytes(read, R"({"ReturnCode": 0})");
  WriteBytes(other, "secret");
  const std::string link = suite.dir.File("ctx.json");
  // A relative target, resolved from the link's own directory.
  fs::create_symlink("real/ctx.json", link);

  std::string error;
  auto context = suite::ReadContextFile(link, error);
  ASSERT_TRUE(context) << error;
  context->ReturnCode = 2;
  // The link is retargeted after the read and before the transfer.
  fs::remove(link);
  fs::create_symlink("real/other.json", link);

  const auto result = suite.Transfer(suite::Program::MN, *context, link);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0) << ReadBytes(suite.errors);
  EXPECT_NE(ReadBytes(read).find("\"ReturnCode\": 2"), std::string::npos) << ReadBytes(read);
  EXPECT_EQ(ReadBytes(other), "secret");
  EXPECT_EQ(fs::read_symlink(link), "real/other.json");
}

TEST(Transfer, EnvironmentChoosesTheContextAndTheSuiteDirectory) {
  struct Case {
    const char* contextVar;
    const char* dirVar;
    std::string context;
    std::string dir;
  };
  // With SUITE_DIR unset or empty, the suite directory is expected to be the directory of the
  // running executable, read here through /proc/self/exe.
  const std::string exeDir = fs::canonical("/proc/self/exe").parent_path().string();
  const Case cases[] = {
      {nullptr, nullptr, "suite-context.json", exeDir},
      {"", "", "suite-context.json", exeDir},
      {"/data/ctx.json", "/opt/suite", "/data/ctx.json", "/opt/suite"},
  };
  for (const Case& c : cases) {
    // These calls change the test process itself, so both variables are unset after the loop.
    c.contextVar ? ::setenv("SUITE_CONTEXT", c.contextVar, 1) : ::unsetenv("SUITE_CONTEXT");
    c.dirVar ? ::setenv("SUITE_DIR", c.dirVar, 1) : ::unsetenv("SUITE_DIR");
    EXPECT_EQ(suite::ContextPath(), c.context);
    EXPECT_EQ(suite::SuiteDirectory(), c.dir);
  }
  ::unsetenv("SUITE_CONTEXT");
  ::unsetenv("SUITE_DIR");
}

}  // namespace

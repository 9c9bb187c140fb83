// A command whose server stops for good midway: it tries again for the
// name's wait bound (here a second), then fails with status 2, its message
// saying that the server ended the connection (it had one), not that it
// could not connect. A load leaves nothing of itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/server_verbs/verb_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pg_test_server.h"

namespace {

using namespace verbs;

// How a message says the connection was there and the server ended it, and
// how it says that no connection could be made.
constexpr char kEnded[] = "ended";
constexpr char kCouldNotConnect[] = "cannot connect";

TEST(ServerVerbPastTheBound, FailsWithStatus2SayingTheServerEndedTheConnection) {
  TempDir dir;
  const std::string scratch = dir.path().string(), input = dir.File("records.txt");
  pgtest::PrivateServer server;
  const std::string big = server.Uri() + "&file=big&wait=1", empty = server.Uri() + "&file=empty&wait=1";
  WriteBytes(input, Records(kRecords));
  ASSERT_EQ(Rmutil({"create", big}, scratch).exit, 0);
  ASSERT_EQ(Rmutil({"load", big, input}, scratch).exit, 0);
  ASSERT_EQ(Rmutil({"create", empty}, scratch).exit, 0);

  const std::vector<std::string> lines[] = {{"dump", big}, {"history", big, "--csv"}, {"load", empty, input}};
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(line[0]);
    // Files of this command's own: the last command's output must not pass
    // for this one's progress before it has even connected.
    const std::string out = dir.File(line[0] + ".out"), err = dir.File(line[0] + ".err");
    const auto command = StartRmutil(line, out, err);
    // A listing a megabyte along, a load a third of its input.
    const auto midway = [&] {
      if (line[0] == "load") return ProgressPercent(ReadBytes(err)) >= 33;
      std::error_code error;
      return std::filesystem::file_size(out, error) >= (1u << 20) && !error;
    };
    ASSERT_TRUE(AwaitWhileRunning(*command, midway)) << ReadBytes(err);
    ASSERT_TRUE(command->Stop());
    server.Stop();
    command->Continue();
    EXPECT_EQ(command->Wait(), 1);
    const std::string message = MessagesOtherThanWaits(ReadBytes(err), line[0]);
    EXPECT_TRUE(message.starts_with("rmutil: " + line[1] + ": ")) << message;
    EXPECT_NE(message.find(kEnded), std::string::npos) << message;
    EXPECT_EQ(message.find(kCouldNotConnect), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with(" (status 2)\n")) << message;
    server.Start();
  }
  const RunResult stat = Rmutil({"stat", empty}, scratch);
  EXPECT_NE(stat.out.find("records: 0\n"), std::string::npos) << stat.out << stat.err;
}

}  // namespace

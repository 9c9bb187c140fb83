// A load's connection lost at its commit, through the fault proxy: cut
// before the COMMIT reached the server (nothing of the load committed: it is
// sent again whole), or cut after the server committed, its answer lost (the
// load is found committed, not made twice). Either way the command exits 0
// and the file holds every record once, with one history entry each.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/server_verbs/verb_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pg_fault_proxy.h"
#include "tests/support/pg_test_server.h"

namespace {

using namespace verbs;
using Fault = pgtest::FaultProxy::Fault;

// Fewer than the other tests load: through the proxy a load sends a
// statement per record, and what matters here is its commit.
constexpr int kLoaded = 30000;

struct CommitCase {
  const char* name;
  const char* command;  // load (record by record) or copy (streamed)
  Fault fault;
};

void PrintTo(const CommitCase& c, std::ostream* os) { *os << c.name; }

class ServerLoadLosesItsCommit : public ::testing::TestWithParam<CommitCase> {
 protected:
  void TearDown() override { pgtest::Sql(pgtest::Uri(), "SET client_min_messages = warning; DROP SCHEMA IF EXISTS \"" + file_ + "\" CASCADE"); }

  TempDir dir;
  pgtest::FaultProxy proxy{pgtest::SocketDir()};
  const std::string file_ = pgtest::FileOf(pgtest::FreshName("verbs_commit"));
};

TEST_P(ServerLoadLosesItsCommit, TheLoadIsMadeOnce) {
  const CommitCase& c = GetParam();
  const std::string scratch = dir.path().string(), input = dir.File("records.txt");
  WriteBytes(input, Records(kLoaded));
  const std::string direct = pgtest::Uri() + "&file=" + file_;
  const std::string viaProxy = proxy.Uri() + "&file=" + file_ + "&application_name=verbs_commit";
  std::vector<std::string> line = {"load", viaProxy, input};
  if (std::string(c.command) == "copy") {
    const std::string local = dir.File("local.dat");
    ASSERT_EQ(Rmutil({"create", local}, scratch).exit, 0);
    ASSERT_EQ(Rmutil({"load", local, input}, scratch).exit, 0);
    line = {"copy", local, viaProxy};
  } else {
    ASSERT_EQ(Rmutil({"create", direct}, scratch).exit, 0);
  }

  const std::string err = dir.File("verb.err");
  const auto command = StartRmutil(line, dir.File("verb.out"), err);
  // The progress line shows once the load has begun: from then on, the next
  // commit on any connection is its own. Held still while the fault is
  // armed, it cannot reach its commit before.
  ASSERT_TRUE(AwaitWhileRunning(*command, [&] { return ProgressPercent(ReadBytes(err)) >= 0; })) << ReadBytes(err);
  ASSERT_TRUE(command->Stop());
  proxy.ArmQuery(c.fault, "COMMIT");
  command->Continue();
  const int exit = command->Wait();
  EXPECT_TRUE(proxy.AwaitStruck());
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(MessagesOtherThanWaits(ReadBytes(err), c.command), "");
  ExpectWholeLoad(direct, scratch, kLoaded);
}

INSTANTIATE_TEST_SUITE_P(OnServer, ServerLoadLosesItsCommit,
                         ::testing::Values(CommitCase{"LoadCutBeforeCommit", "load", Fault::kCutBefore},
                                           CommitCase{"LoadCommitAnswerLost", "load", Fault::kDropAnswer},
                                           CommitCase{"CopyCommitAnswerLost", "copy", Fault::kDropAnswer}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace

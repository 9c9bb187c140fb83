// Each station holds one connection to the server while it runs. A server
// whose slots for ordinary roles are all taken refuses the next station: its
// Open answers 2 with the server's reason, rmutil shows that reason on one
// line, NA goes to ST with the Open's tag, and once a slot frees the next
// Open works. The private server has max_connections 5, two of them kept
// for superusers (few_connections.conf): room for three stations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link_support.h"
#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/program_fixture.h"
#include "tests/support/record_station.h"

namespace {

using linktest::Lines;
using linktest::RunResult;

// A station's record manager with the address file open, as NA holds it.
struct OpenStation {
  std::unique_ptr<rm::RecordManager> manager = rm::MakeRecordManager();
  RecordStation file{*manager};
};

std::string Value(const std::string& uri, const std::string& sql) {
  std::string value;
  const std::string error = pgtest::Sql(uri, sql, &value);
  return error.empty() ? value : "error: " + error;
}

// Waits until the server runs no more than `count` sessions of clerk: a
// program that ended leaves its server process behind for a moment.
void AwaitClerkSessions(const std::string& admin, int count) {
  const std::string sql = "SELECT count(*) FROM pg_stat_activity WHERE usename = 'clerk'";
  for (int i = 0; i < 100 && std::stoi("0" + Value(admin, sql)) > count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(ServerSlots, AStationBeyondTheSlotsIsRefusedWithTheServersReason) {
  const std::string dir = linktest::ServerDir("NA_TEST_PG_FEW_DIR");
  const std::string admin = linktest::SocketUri(dir, "5432");
  ASSERT_EQ(pgtest::Sql(admin, "DO $$BEGIN CREATE ROLE clerk LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$; "
                               "GRANT CREATE ON DATABASE na_test TO clerk"),
            "");
  const std::string name =
      "postgresql:///na_test?host=" + dir + "&port=5432&user=clerk&file=slots_" + std::to_string(::getpid());
  TempDir scratch;
  const RunResult created = linktest::Rmutil({"create", name}, scratch.path().string());
  ASSERT_EQ(created.exit, 0) << created.err;
  AwaitClerkSessions(admin, 0);

  // max_connections minus superuser_reserved_connections stations get in.
  std::vector<std::unique_ptr<OpenStation>> stations;
  int refused = rm::kOk;
  for (int i = 0; i < 8 && refused == rm::kOk; ++i) {
    auto station = std::make_unique<OpenStation>();
    refused = station->file.Open(name);
    if (refused == rm::kOk) stations.push_back(std::move(station));
  }
  EXPECT_EQ(stations.size(), 3u);
  EXPECT_EQ(refused, rm::kIoError);

  const RunResult stat = linktest::Rmutil({"stat", name}, scratch.path().string());
  EXPECT_EQ(stat.exit, 1);
  ASSERT_EQ(Lines(stat.err).size(), 1u) << stat.err;
  EXPECT_NE(stat.err.find("cannot connect to the server: "), std::string::npos) << stat.err;
  EXPECT_NE(stat.err.find("remaining connection slots are reserved"), std::string::npos) << stat.err;
  EXPECT_NE(stat.err.find("(status 2)"), std::string::npos) << stat.err;

  ProgramFixture na;
  na.ctx.AddressFileName = name;
  EXPECT_EQ(na.Start(), "ST");
  EXPECT_EQ(na.State().ctx.ErrorLocation, "NA3358");
  EXPECT_EQ(na.State().ctx.FileStatus, rm::kIoError);

  // The stations already in carry on.
  for (auto& station : stations) EXPECT_EQ(station->file.Get(rm::kGetFirst), rm::kEndOfFile);

  // One station's session ends (its machine switched off, say): the next
  // program gets its slot.
  ASSERT_EQ(Value(admin, "SELECT pg_terminate_backend(min(pid)) FROM pg_stat_activity WHERE usename = 'clerk'"), "t");
  AwaitClerkSessions(admin, 2);
  const RunResult again = linktest::Rmutil({"stat", name}, scratch.path().string());
  EXPECT_EQ(again.exit, 0) << again.err;
}

}  // namespace

// Faults of the network itself under eight working stations, each station a
// process of the program in the stations' namespace, the nodes and the
// monitor each in a namespace of their own, the faults nftables rules on the
// bridge between them (network_pair.sh): a link that goes silent drops every
// packet, nothing refused, no reset; a lossy one drops a share of them. Beside
// the stations an rmutil command runs through each fault (a copy onto the
// pair or off it, a history listing). After each: every change a station saw
// confirmed once in the history and no other change there, rmutil check
// clean, no station at ST; and the figures, from the fault: when writes were
// possible again, the stations' first change, every station's. Every wait is
// on what the engine or the stations show, bounded only so that a stuck one
// fails the test rather than hangs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "platform/posix/monotonic_clock.h"
#include "tests/server_network/network_fixture.h"

namespace {

constexpr int kRecords = 20000;  // a copy that takes a moment

class NetworkFaults : public nettest::NetworkTest {
 protected:
  std::string States(const std::string& node) { return Script("node-state", node).out; }
  // The cut-off node back as a standby of the other, with the same records of
  // `files` (files nobody changes meanwhile: the stations' own is compared
  // once they have stopped); prints how long it took from `healedMs`.
  void ExpectRejoined(const std::string& node, const std::string& primary, const std::string& standby,
                      const std::vector<std::string>& files, long long healedMs) {
    const RunResult r = Script("wait");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Primary(), primary);
    const long long rejoinedMs = posix::MonotonicMs();
    for (const std::string& file : files)
      EXPECT_TRUE(SameOnBoth(primary, standby, file)) << file << " differs on the rejoined " << node;
    std::printf("network, heal: %s a standby again %.1f s after the heal\n", node.c_str(),
                static_cast<double>(rejoinedMs - healedMs) / 1000);
  }
  static std::string FileOf(const std::string& name) { return name.substr(name.rfind("&file=") + 6); }
};

TEST_F(NetworkFaults, PrimaryCutFromEverythingFailsOverAndRejoinsAsStandby) {
  const std::string local = LocalFile("source", kRecords), target = ServerName("copied");
  auto stations = StationsAtWork("cut_all");
  ASSERT_FALSE(HasFailure());
  const std::string before = Primary(), node = NodeAt(before), other = before == node1_ ? node2_ : node1_;
  ASSERT_FALSE(before.empty());

  auto copy = Rmutil("copy '" + local + "' '" + target + "'", "copy");
  const long long faultMs = posix::MonotonicMs();
  Network("cut " + node);
  bool back = false;
  while (!back && posix::MonotonicMs() - faultMs < 300000) {
    back = Commits(other);
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const long long writesMs = posix::MonotonicMs();
  ASSERT_TRUE(back) << "the other node never took writes:\n" << Script("state").out;
  EXPECT_TRUE(stations->AwaitConfirmedSince(writesMs, 2)) << "the stations did not carry on on the new primary";
  EXPECT_EQ(copy->Wait(), 0) << Output("copy");
  ExpectSameRecords(local, target, kRecords);

  const long long healedMs = posix::MonotonicMs();
  Network("heal");
  ExpectRejoined(node, other, before, {FileOf(target)}, healedMs);
  EXPECT_TRUE(stations->AwaitConfirmedSince(posix::MonotonicMs(), 1)) << "the stations did not carry on";
  StopAndAudit(*stations, "primary cut from everything", faultMs, writesMs);
  EXPECT_TRUE(SameOnBoth(other, before, FileOf(stations->name())));
}

TEST_F(NetworkFaults, PrimaryCutFromTheStationsOnlyTheyWaitAndCarryOn) {
  auto stations = StationsAtWork("cut_stations");
  ASSERT_FALSE(HasFailure());
  const std::string before = Primary(), node = NodeAt(before);
  ASSERT_FALSE(before.empty());
  const std::string states = States(node);

  const long long faultMs = posix::MonotonicMs();
  Network("cut " + node + " stations");
  auto listing = Rmutil("history '" + stations->name() + "' --csv", "history");
  // Every station waits on a key long enough to show the wait.
  bool waiting = false;
  while (!waiting && posix::MonotonicMs() - faultMs < 30000) {
    waiting = stations->WaitingOver(1500) == nettest::kStations;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(waiting) << stations->WaitingOver(1500) << " stations waiting";
  // The monitor still sees the primary: no failover.
  EXPECT_EQ(States(node), states);
  const long long healedMs = posix::MonotonicMs();
  Network("heal");
  EXPECT_TRUE(stations->AwaitConfirmedSince(healedMs, 1)) << "the stations did not carry on";
  EXPECT_EQ(listing->Wait(), 0) << Output("history");
  EXPECT_NE(Output("history").find("Operation"), std::string::npos) << Output("history");
  EXPECT_EQ(Primary(), before);
  StopAndAudit(*stations, "primary cut from the stations only (writes: the link healed)", faultMs, healedMs);
}

TEST_F(NetworkFaults, LossyLinkToThePrimaryForAMinute) {
  const std::string local = LocalFile("source", kRecords), onServer = ServerName("lossy"), back = scratch_.File("back.dat");
  RunResult r = Run(std::string(RMUTIL_PATH) + " copy '" + local + "' '" + onServer + "'");
  ASSERT_EQ(r.exit, 0) << r.err;
  auto stations = StationsAtWork("lossy_stations");
  ASSERT_FALSE(HasFailure());
  const std::string before = Primary(), node = NodeAt(before);
  ASSERT_FALSE(before.empty());

  const long long faultMs = posix::MonotonicMs();
  Network("loss " + node + " stations 10");
  auto copy = Rmutil("copy '" + onServer + "' '" + back + "'", "copy");
  // The fault lasts a minute: its length is the test's choice, not a guess
  // at when something happens.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::seconds(60));
  const int confirmed = stations->ConfirmedSince(faultMs);
  Network("heal");
  EXPECT_GE(confirmed, 1) << "a station made no change through the lossy link";
  EXPECT_EQ(copy->Wait(), 0) << Output("copy");
  ExpectSameRecords(onServer, back, kRecords);
  EXPECT_EQ(Primary(), before);
  StopAndAudit(*stations, "10 % loss each way between the stations and the primary for 60 s", faultMs, faultMs);
}

TEST_F(NetworkFaults, StandbyCutOffThePrimaryGoesOnAndTheStandbyRejoins) {
  const std::string local = LocalFile("source", kRecords), target = ServerName("copied");
  auto stations = StationsAtWork("cut_standby");
  ASSERT_FALSE(HasFailure());
  const std::string primary = Primary(), standby = primary == node1_ ? node2_ : node1_;
  ASSERT_FALSE(primary.empty());

  const long long faultMs = posix::MonotonicMs();
  Network("cut " + NodeAt(standby));
  auto copy = Rmutil("copy '" + local + "' '" + target + "'", "copy");
  // The primary waits at each commit for its synchronous standby until the
  // monitor lets it go on alone.
  ASSERT_TRUE(AwaitReported(NodeAt(primary), "wait_primary", 120)) << Script("state").out;
  const long long writesMs = posix::MonotonicMs();
  EXPECT_TRUE(stations->AwaitConfirmedSince(writesMs, 1)) << "the stations did not carry on";
  EXPECT_EQ(copy->Wait(), 0) << Output("copy");
  ExpectSameRecords(local, target, kRecords);

  const long long healedMs = posix::MonotonicMs();
  Network("heal");
  ExpectRejoined(NodeAt(standby), primary, standby, {FileOf(target)}, healedMs);
  EXPECT_TRUE(stations->AwaitConfirmedSince(posix::MonotonicMs(), 1)) << "the stations did not carry on";
  StopAndAudit(*stations, "standby cut from everything", faultMs, writesMs);
  EXPECT_TRUE(SameOnBoth(primary, standby, FileOf(stations->name())));
}

}  // namespace

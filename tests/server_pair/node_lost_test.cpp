// A whole primary machine lost under eight working stations: every process
// of the primary's node, its keeper and its postgres, frozen at once (its
// port takes connections and answers nothing, as a machine that is gone),
// with the monitor set as the admin guide advises. The monitor finds the
// node gone and promotes the standby; the test measures when the other node
// takes writes again, from the freeze to the first commit on a new
// connection to it. Then the stations carry on, the node returns (thawed,
// as a machine that comes back) and rejoins as a standby, and the file's
// history holds every confirmed change once and no other change.
//
// NA_TEST_PAIR_SETTINGS=defaults runs it under the engine's own timeouts, to
// measure them beside the advised ones (the stations then go to ST).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/posix/monotonic_clock.h"
#include "tests/server_pair/pair_fixture.h"
#include "tests/server_pair/stations_at_work.h"

namespace {

using pairtest::StationLog;

constexpr int kStations = 8;

class NodeLost : public pairtest::PairTest {
 protected:
  // True once `port` alone takes a write and commits it, on a new
  // connection.
  static bool Commits(const std::string &port) {
    PGconn *c = PQconnectdb(
        ("postgresql://postgres@127.0.0.1:" + port + "/na_test?target_session_attrs=read-write&connect_timeout=2")
            .c_str());
    bool done = false;
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult *r = PQexec(c, "SELECT txid_current()");
      done = PQresultStatus(r) == PGRES_TUPLES_OK;
      PQclear(r);
    }
    PQfinish(c);
    return done;
  }
};

TEST_F(NodeLost, EightStationsThroughAWholeNodeLost) {
  const char *asked = std::getenv("NA_TEST_PAIR_SETTINGS");
  const std::string settings = asked && *asked ? asked : "advised";
  RunResult r = Script("settings", settings);
  ASSERT_EQ(r.exit, 0) << r.err;
  struct AtEnd {
    const std::function<void()> run;
    ~AtEnd() { run(); }
  } advisedAgain{[&] {
    if (settings != "advised") Script("settings", "advised");
  }};

  const std::string name = Server() + "&file=lost_" + std::to_string(::getpid());
  pairtest::StationsAtWork stations(name, kStations, 0);
  std::string why;
  ASSERT_TRUE(stations.Start(why)) << why;
  ASSERT_TRUE(stations.AwaitConfirmedSince(0, 2)) << "the stations made no changes";

  const std::string before = Primary();
  ASSERT_FALSE(before.empty());
  const std::string node = before == node1_ ? "node1" : "node2";
  const std::string other = before == node1_ ? node2_ : node1_;
  const long long frozenMs = posix::MonotonicMs();
  r = Script("freeze", node);
  ASSERT_EQ(r.exit, 0) << r.err;
  bool thawed = false;
  const auto thaw = [&] {
    if (!thawed) Script("thaw", node);
    thawed = true;
  };
  AtEnd thawAtEnd{thaw};

  // Writes again: the other node commits. Bounded only so that an engine
  // that never fails over fails the test rather than hangs it.
  bool back = false;
  while (!back && posix::MonotonicMs() - frozenMs < 300000) {
    back = Commits(other);
    if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const long long backMs = posix::MonotonicMs();
  ASSERT_TRUE(back) << "the other node never took writes:\n" << Script("state").out;
  const std::string states = Script("state").out;

  EXPECT_TRUE(stations.AwaitConfirmedSince(backMs, 2)) << "the stations did not carry on after the failover";
  // The machine comes back: its node rejoins as a standby.
  thaw();
  r = Script("wait");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Primary(), other);
  const long long rejoinedMs = posix::MonotonicMs();
  EXPECT_TRUE(stations.AwaitConfirmedSince(rejoinedMs, 1)) << "the stations did not carry on after the node's return";
  stations.Stop();
  const std::vector<StationLog> logs = stations.Logs();

  int toStatus = 0;
  // The first change after the freeze of any station, and of the last
  // station to make one (after the keys of the change it was in the middle
  // of); and when the last key that waited through the failover was answered.
  long long firstOnNewMs = -1, allBackMs = -1, answeredAgainMs = -1;
  bool everyStationBack = true;
  for (int i = 0; i < kStations; ++i) {
    const StationLog &log = logs[static_cast<std::size_t>(i)];
    SCOPED_TRACE("station " + std::to_string(i));
    EXPECT_EQ(log.failure, "");
    EXPECT_EQ(stations.ErrorOutput(i), "");
    long long stationBackMs = -1;
    for (const pairtest::Change &c : log.changes)
      if (c.confirmed && c.sentMs > frozenMs && (stationBackMs < 0 || c.answeredMs < stationBackMs))
        stationBackMs = c.answeredMs;
    if (stationBackMs >= 0 && (firstOnNewMs < 0 || stationBackMs < firstOnNewMs)) firstOnNewMs = stationBackMs;
    everyStationBack = everyStationBack && stationBackMs >= 0;
    for (const StationLog::Wait &w : log.waits)
      if (w.sentMs < backMs && w.answeredMs > frozenMs) answeredAgainMs = std::max(answeredAgainMs, w.answeredMs);
    allBackMs = std::max(allBackMs, stationBackMs);
    if (log.transfer.empty()) continue;
    ++toStatus;
    std::printf("station %d: %s at %+.1f s from the freeze\n", i, log.transfer.c_str(),
                static_cast<double>(log.transferMs - frozenMs) / 1000);
    // A call waits through the failover, and a change whose answer was
    // lost is resolved: no station goes to ST.
    ADD_FAILURE() << "went to ST: " << log.transfer;
  }

  RunResult history = Run(std::string(RMUTIL_PATH) + " history '" + name + "' --csv");
  ASSERT_EQ(history.exit, 0) << history.err;
  const pairtest::Audit audit = pairtest::AuditChanges(logs, history.out);
  for (const std::string &problem : audit.problems) ADD_FAILURE() << problem;
  EXPECT_EQ(audit.found, audit.confirmed);
  r = Run(std::string(RMUTIL_PATH) + " check '" + name + "'");
  EXPECT_EQ(r.exit, 0) << r.out << r.err;

  const auto since = [&](long long ms) { return ms < 0 ? -1.0 : static_cast<double>(ms - frozenMs) / 1000; };
  std::printf(
      "node lost (%s settings): the other node took writes %.1f s "
      "after the freeze; the stations' first change "
      "there after %.1f s, every waiting key answered after %.1f s, "
      "every station's next change after %.1f s; stations sent to ST "
      "%d of %d; changes confirmed %d, "
      "with one history entry each %d\n"
      "the engine's states then:\n%s",
      settings.c_str(), since(backMs), since(firstOnNewMs), since(answeredAgainMs),
      since(everyStationBack ? allBackMs : -1), toStatus, kStations, audit.confirmed, audit.found, states.c_str());
}

}  // namespace

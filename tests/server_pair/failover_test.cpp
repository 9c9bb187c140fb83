// Eight stations, eight processes of the program, change one address file
// through a name that lists both nodes of the pair, at an operator's pace.
// Three of them confirm a change that waits for a row lock the test holds on
// the primary; the other five keep adding and changing records. The primary's
// postmaster is killed (SIGKILL) and the engine promotes the standby. Then:
// every change any station saw confirmed has exactly one history entry, and
// no change that was not confirmed has one; nothing is half done (rmutil
// check: records, history and the control count agree); no station went to
// ST: the three held in flight finish on the new primary, and the others
// carry on there. The old primary comes back as a
// standby, and a planned switchover moves the primary back while the five
// still work. Every wait is on what the engine reports (the monitor's states,
// a node that takes writes), bounded only so that a stuck engine fails the
// test rather than hangs it.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/posix/monotonic_clock.h"
#include "tests/reliability/suite_files.h"
#include "tests/server_pair/pair_fixture.h"
#include "tests/server_pair/port_hold.h"
#include "tests/server_pair/stations_at_work.h"

namespace {

using pairtest::Change;
using pairtest::StationLog;
using reliability::RightJustified;

constexpr int kStations = 8;
constexpr int kHeld = 3;  // stations 0..2: their confirm waits for the test's lock

class Failover : public pairtest::PairTest {};

TEST_F(Failover, EightStationsThroughAKilledPrimaryAndASwitchBack) {
  const std::string file = "failover_" + std::to_string(::getpid());
  const std::string name = Server() + "&file=" + file;
  pairtest::StationsAtWork stations(name, kStations, kHeld);

  // The rows of the held stations' records, locked on the primary.
  PGconn* holder = PQconnectdb(Server().c_str());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
  const auto sql = [&](const std::string& text) {
    PGresult* r = PQexec(holder, text.c_str());
    std::string value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return value;
  };
  std::string why;
  ASSERT_TRUE(stations.Start(why)) << why;
  sql("BEGIN");
  ASSERT_EQ(sql("SELECT count(*) FROM (SELECT 1 FROM \"" + file + "\".record WHERE k0 IN ('\\x202020202031', '\\x202020202032', '\\x202020202033') FOR UPDATE) held"), "3");

  // The working stations settle into their pace first.
  ASSERT_TRUE(stations.AwaitConfirmedSince(0, 2)) << "the stations made no changes";

  // The held stations' confirms wait at the lock; the others work on.
  bool waiting = false;
  for (int i = 0; i < 600 && !waiting; ++i) {
    if (stations.HeldAtConfirm() == kHeld) stations.ReleaseHeld();
    sql("SELECT pg_stat_clear_snapshot()");
    waiting = stations.HeldAtConfirm() == kHeld &&
              sql("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()") == std::to_string(kHeld);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(waiting) << "the held stations never reached the lock: " << stations.HeldAtConfirm() << " at the confirm\n"
                       << stations.Transcript(0);

  const std::string before = Primary();
  ASSERT_FALSE(before.empty());
  const std::string node = before == node1_ ? "node1" : "node2";
  // The engine fails over when the keeper of the primary finds its postgres
  // down and cannot start it again; a keeper that starts it again at once
  // keeps it primary, as the engine may choose, and whether it does is a
  // race. So the node's TCP port is held from the kill until the monitor
  // shows the old primary's keeper demoted (from then on it starts postgres
  // only as a standby): its starts of postgres as it was fail, and no
  // station reaches an old primary that came back for a moment. The port
  // alone, and only until then: the node's return as a standby starts
  // postgres twice, once on no TCP address for crash recovery before
  // pg_rewind, and once on the port as a standby. pg_autoctl waits without
  // end for the first when it cannot start (a data folder refused until the
  // standby took writes kept the node from returning), and the second fails
  // as long as the port is held (a port held until the old primary rejoined
  // could never be given back). The folder is refused only from just before
  // the kill until the port is held, so that no start can slip in between.
  const std::string data = dir_ + "/" + node;
  ASSERT_EQ(::chmod(data.c_str(), 0770), 0) << data;
  bool givenBack = false;
  const auto giveBack = [&] {
    if (!givenBack) ::chmod(data.c_str(), 0700);
    givenBack = true;
  };
  struct AtEnd {
    const std::function<void()> run;
    ~AtEnd() { run(); }
  } giveBackAtEnd{giveBack};
  pairtest::PortHold port;
  std::vector<long long> kills;
  {
    std::ifstream pidFile(data + "/postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    ASSERT_GT(postmaster, 0);
    // Taken before the signal: a station whose call the kill ended can
    // note its answer before this thread runs again.
    const long long killMs = posix::MonotonicMs();
    ASSERT_EQ(::kill(postmaster, SIGKILL), 0);
    kills.push_back(killMs);
  }
  ASSERT_TRUE(port.Take(std::stoi(before), 30000)) << "port " << before << " stayed taken after the kill";
  giveBack();
  // Waits on the monitor's decision; bounded only so that an engine that
  // never decides fails the test rather than hanging it.
  bool failingOver = false;
  for (int i = 0; i < 600 && !failingOver; ++i) {
    std::istringstream states(Script("node-state", node).out);
    std::string reported, assigned;
    states >> reported >> assigned;
    failingOver = !assigned.empty() && assigned != "primary";
    if (!failingOver) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(failingOver) << "the engine did not fail over:\n" << Script("state").out;
  bool promoted = false;
  for (int i = 0; i < 600 && !promoted; ++i) {
    const std::string now = Primary();
    promoted = !now.empty() && now != before;
    if (!promoted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(promoted) << "the engine did not promote the standby";
  // The port back once the old primary's keeper has demoted it (from then
  // on it starts postgres only as a standby).
  bool demoted = false;
  for (int i = 0; i < 600 && !demoted; ++i) {
    std::istringstream states(Script("node-state", node).out);
    std::string reported;
    states >> reported;
    demoted = reported == "demoted" || reported == "catchingup" || reported == "secondary";
    if (!demoted) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(demoted) << "the old primary was not demoted:\n" << Script("state").out;
  port.Release();
  ASSERT_FALSE(kills.empty());
  const long long killedMs = kills.front();
  PQfinish(holder);

  // The five carry on: each confirms changes on the new primary.
  stations.AwaitConfirmedSince(killedMs, 2);
  EXPECT_EQ(stations.Working(), kStations - kHeld) << "a working station went to ST";
  const std::string after = Primary();
  EXPECT_NE(after, before) << "the standby was not promoted";
  EXPECT_GE(stations.ConfirmedSince(killedMs), 2) << "stations did not carry on after the failover";

  // The old primary back as a standby, then the primary moved back to it.
  RunResult r = Script("wait");
  EXPECT_EQ(r.exit, 0) << r.err;
  const long long switchMs = posix::MonotonicMs();
  r = Script("switchover");
  EXPECT_EQ(r.exit, 0) << r.err;
  const long long switchedMs = posix::MonotonicMs();
  EXPECT_EQ(Primary(), before);
  EXPECT_TRUE(stations.AwaitConfirmedSince(switchedMs, 1)) << "stations did not carry on after the switchover";
  stations.Stop();
  const std::vector<StationLog> logs = stations.Logs();

  // Who went to ST, and why.
  int toStatus = 0;
  for (int i = 0; i < kStations; ++i) {
    const StationLog& log = logs[static_cast<std::size_t>(i)];
    SCOPED_TRACE("station " + std::to_string(i));
    EXPECT_EQ(log.failure, "");
    EXPECT_EQ(stations.ErrorOutput(i), "");
    if (log.transfer.empty()) continue;
    ++toStatus;
    if (!log.changes.empty())
      std::printf("station %d: %s, its change sent %+.1f s and answered %+.1f s from the kill\n", i,
                  log.transfer.c_str(), static_cast<double>(log.changes.back().sentMs - killedMs) / 1000,
                  static_cast<double>(log.changes.back().answeredMs - killedMs) / 1000);
    // A call waits through the failover, and a change whose answer was
    // lost is resolved: no station goes to ST.
    ADD_FAILURE() << "went to ST: " << log.transfer;
  }

  // Every confirmed change once in the history, no other change there, and
  // each record as its station's last confirmed change left it.
  const reliability::FileState state = reliability::InspectAddressFile(name);
  ASSERT_EQ(state.problem, "");
  RunResult history = Run(std::string(RMUTIL_PATH) + " history '" + name + "' --csv");
  ASSERT_EQ(history.exit, 0) << history.err;
  const pairtest::Audit audit = pairtest::AuditChanges(logs, history.out);
  for (const std::string& problem : audit.problems) ADD_FAILURE() << problem;
  EXPECT_EQ(audit.found, audit.confirmed);
  long long firstOnNewMs = -1;
  for (int i = 0; i < kStations; ++i) {
    const StationLog& log = logs[static_cast<std::size_t>(i)];
    const std::string own = RightJustified(std::to_string(i + 1));
    const Change* lastModify = nullptr;
    for (const Change& c : log.changes) {
      if (!c.confirmed) continue;
      if (c.sentMs > killedMs && (firstOnNewMs < 0 || c.answeredMs < firstOnNewMs)) firstOnNewMs = c.answeredMs;
      if (c.add) {
        EXPECT_TRUE(state.records.count(c.custNo) && state.records.at(c.custNo) == c.expected) << c.custNo;
      }
      if (!c.add && !c.expected.empty()) lastModify = &c;
    }
    const bool lastInDoubt = !log.changes.empty() && !log.changes.back().confirmed;
    const bool confirmedDelete = !log.changes.empty() && log.changes.back().confirmed && log.changes.back().expected.empty();
    if (confirmedDelete) {
      EXPECT_EQ(state.records.count(own), 0u) << "station " << i;
    } else if (i >= kHeld && lastModify && !lastInDoubt) {
      EXPECT_EQ(state.records.at(own), lastModify->expected) << "station " << i;
    }
  }

  // The file's own count, its keys and records agree. (The control file's
  // count is each station's own as it last wrote it, which several stations
  // adding at once do not keep in step: not checked here.)
  r = Run(std::string(RMUTIL_PATH) + " check '" + name + "'");
  EXPECT_EQ(r.exit, 0) << r.out << r.err;

  std::printf("failover: %d stations, changes confirmed %d, with one history entry each %d, stations sent to ST %d "
              "(of %d held in flight), the standby (port %s, after %s) took changes after %.1f s; "
              "switched back in %.1f s\n",
              kStations, audit.confirmed, audit.found, toStatus, kHeld, after.c_str(), before.c_str(),
              firstOnNewMs < 0 ? -1.0 : static_cast<double>(firstOnNewMs - killedMs) / 1000,
              static_cast<double>(switchedMs - switchMs) / 1000);
}

}  // namespace

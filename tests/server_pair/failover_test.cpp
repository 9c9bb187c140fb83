// Eight stations, eight processes of the program, change one address file
// through a name that lists both nodes of the pair, at an operator's pace.
// Three of them confirm a change that waits for a row lock the test holds on
// the primary; the other five keep adding and changing records. The primary's
// postmaster is killed (SIGKILL) and the engine promotes the standby. Then:
// every change any station saw confirmed is on the new primary; nothing is
// half done (rmutil check: records, history and the control count agree);
// the stations that went to ST are the three whose call was in flight and any
// other whose change was on its way at that moment; the others carry on on
// the new primary. The old primary comes back as a standby, and a planned
// switchover moves the primary back while the five still work.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/station.h"
#include "tests/reliability/suite_files.h"
#include "tests/server_pair/pair_fixture.h"
#include "tests/server_pair/port_hold.h"
#include "platform/posix/monotonic_clock.h"

namespace {

using namespace reliability;


std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// One change a station confirmed or tried.
struct Change {
  std::string custNo;    // right-justified, as key 0 holds it
  std::string expected;  // the record after it
  bool add = false;
  long long sentMs = 0, answeredMs = 0;
  bool confirmed = false;
};

// What one station did, written by its own thread.
struct Log {
  std::vector<Change> changes;
  std::string transfer;   // the TRANSFER line, when it went to ST
  bool atConfirm = false;  // the transfer came as the answer to a confirm
  long long transferMs = 0;
  std::string failure;     // anything else that went wrong
};

NewAddress Address(const std::string& custNo, const std::string& name) {
  return {custNo, name, "1 MAIN ST", "SPRINGFIELD", "IL", "62701", "1"};
}

std::string Name30(int station, int n) {
  // Thirty characters, the last not blank: typed whole over the stored name.
  std::string name = "STATION " + std::to_string(station) + " CHANGE " + std::to_string(n);
  name.resize(29, ' ');
  return name + "X";
}

constexpr int kStations = 8;
constexpr int kHeld = 3;           // stations 0..2: their confirm waits for the test's lock
constexpr int kKeyPauseMs = 60;    // an operator's pace, roughly

class Failover : public pairtest::PairTest {};

TEST_F(Failover, EightStationsThroughAKilledPrimaryAndASwitchBack) {
  const std::string file = "failover_" + std::to_string(::getpid());
  const std::string name = Server() + "&file=" + file;
  std::vector<std::string> records;
  for (int i = 1; i <= kStations; ++i) records.push_back(RecordOf(Address(std::to_string(i), "STATION RECORD " + std::to_string(i))));
  SuiteFiles files(records, name);

  std::vector<Log> logs(kStations);
  std::vector<std::unique_ptr<Station>> stations;
  for (int i = 0; i < kStations; ++i) {
    stations.push_back(std::make_unique<Station>(files.Command(files.WriteContext("S" + std::to_string(i) + ".json")),
                                                 files.ErrorFile("S" + std::to_string(i))));
    ASSERT_NE(stations.back()->AwaitWait(), "") << stations.back()->Transcript();
  }

  // The rows of the held stations' records, locked on the primary.
  PGconn* holder = PQconnectdb(Server().c_str());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
  const auto sql = [&](const std::string& text) {
    PGresult* r = PQexec(holder, text.c_str());
    std::string value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return value;
  };
  sql("BEGIN");
  ASSERT_EQ(sql("SELECT count(*) FROM (SELECT 1 FROM \"" + file + "\".record WHERE k0 IN ('\\x202020202031', '\\x202020202032', '\\x202020202033') FOR UPDATE) held"), "3");

  std::atomic<bool> releaseHeld{false}, stop{false};
  std::atomic<int> heldWaiting{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kStations; ++i) {
    threads.emplace_back([&, i] {
      Station& s = *stations[static_cast<std::size_t>(i)];
      Log& log = logs[static_cast<std::size_t>(i)];
      const std::string own = std::to_string(i + 1);
      std::string current = RecordOf(Address(own, "STATION RECORD " + own));
      try {
        for (int n = 0; i < kHeld ? n < 1 : !stop; ++n) {
          const bool add = i >= kHeld && n % 2 == 0;
          const std::string custNo = add ? std::to_string((i + 1) * 1000 + n) : own;
          // A held station deletes its record: the delete waits for the
          // record's lock and for nothing another station needs.
          const reliability::Script script =
              i < kHeld ? DeleteScript(own)
              : add     ? AddScript(Address(custNo, "ADDED BY " + own + " NO " + std::to_string(n)))
                        : ModifyScript(own, current, Name30(i, n));
          for (std::size_t k = 0; k < script.keys.size(); ++k) {
            // Each station at its own pace, so that their confirms do not
            // fall together.
            std::this_thread::sleep_for(std::chrono::milliseconds(kKeyPauseMs + 13 * i));
            const bool confirm = k == script.confirm;
            if (confirm && i < kHeld) {
              ++heldWaiting;
              while (!releaseHeld) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            Change c{RightJustified(custNo), script.expected, add, posix::MonotonicMs(), 0, false};
            const std::string answer = s.Press(script.keys[k]);
            if (answer.rfind("TRANSFER", 0) == 0 || answer.empty()) {
              log.transfer = answer;
              log.atConfirm = confirm;
              log.transferMs = posix::MonotonicMs();
              if (confirm) {
                c.answeredMs = posix::MonotonicMs();
                log.changes.push_back(c);
              }
              return;
            }
            if (confirm) {
              c.answeredMs = posix::MonotonicMs();
              c.confirmed = true;
              log.changes.push_back(c);
              if (!add) current = script.expected;
            }
          }
        }
      } catch (const std::exception& e) {
        log.failure = e.what();
      }
    });
  }

  // Whatever fails below, the stations end and their threads with them.
  struct Ending {
    std::vector<std::unique_ptr<Station>>& stations;
    std::vector<std::thread>& threads;
    std::atomic<bool>& stop;
    std::atomic<bool>& release;
    ~Ending() {
      stop = release = true;
      for (auto& s : stations)
        if (s->pid() > 0 && std::uncaught_exceptions() == 0 && ::testing::Test::HasFatalFailure()) ::kill(s->pid(), SIGKILL);
      for (std::thread& t : threads)
        if (t.joinable()) t.join();
    }
  } ending{stations, threads, stop, releaseHeld};

  // The working stations settle into their pace first.
  const auto confirmedSince = [&](long long fromMs) {
    int least = 1 << 30;
    for (int i = kHeld; i < kStations; ++i) {
      int n = 0;
      for (const Change& c : logs[static_cast<std::size_t>(i)].changes) n += c.confirmed && c.sentMs > fromMs;
      if (!logs[static_cast<std::size_t>(i)].transfer.empty()) continue;
      least = std::min(least, n);
    }
    return least;
  };
  for (int i = 0; i < 1200 && confirmedSince(0) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_GE(confirmedSince(0), 2) << "the stations made no changes";

  // The held stations' confirms wait at the lock; the others work on.
  bool waiting = false;
  for (int i = 0; i < 600 && !waiting; ++i) {
    if (heldWaiting == kHeld) releaseHeld = true;
    sql("SELECT pg_stat_clear_snapshot()");
    waiting = releaseHeld && sql("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()") == std::to_string(kHeld);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(waiting) << "the held stations never reached the lock: " << heldWaiting << " at the confirm\n"
                       << stations[0]->Transcript() << logs[0].transfer << logs[0].failure;
  std::this_thread::sleep_for(std::chrono::seconds(1));

  const std::string before = Primary();
  ASSERT_FALSE(before.empty());
  const std::string node = before == node1_ ? "node1" : "node2";
  // The engine fails over when the keeper of the primary finds its postgres
  // down and cannot start it again; a keeper that starts it again at once
  // keeps it primary, as the engine may choose, and whether it does is a
  // race. So the node's TCP port is held from the kill until the standby
  // takes writes: the keeper's starts of postgres as it was fail, and no
  // station reaches an old primary that came back for a moment. The port
  // alone, not the data folder, so that the keeper can start postgres for
  // the node's return as a standby (crash recovery before pg_rewind listens
  // on no TCP address) whenever the engine gets there: pg_autoctl waits
  // without end for that postgres when it cannot start, and a data folder
  // refused until the standby took writes lost that race on a loaded
  // machine (the new primary and the old one's return start at the same
  // moment), so the node never came back. The folder is refused only from
  // just before the kill until the port is held, so that no start can slip
  // in between.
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
  const long long promotedMs = posix::MonotonicMs();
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
  const auto working = [&] {
    int n = 0;
    for (int i = kHeld; i < kStations; ++i) n += logs[static_cast<std::size_t>(i)].transfer.empty();
    return n;
  };
  for (int i = 0; i < 900 && confirmedSince(killedMs) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A working station goes to ST only when its change was on its way at the
  // kill; at an operator's pace most are not.
  EXPECT_GE(working(), 1) << "every station went to ST";
  const std::string after = Primary();
  EXPECT_NE(after, before) << "the standby was not promoted";
  EXPECT_GE(confirmedSince(killedMs), 2) << "stations did not carry on after the failover";

  // The old primary back as a standby, then the primary moved back to it.
  RunResult r = Script("wait");
  EXPECT_EQ(r.exit, 0) << r.err;
  const long long switchMs = posix::MonotonicMs();
  r = Script("switchover");
  EXPECT_EQ(r.exit, 0) << r.err;
  const double switchSeconds = static_cast<double>(posix::MonotonicMs() - switchMs) / 1000;
  EXPECT_EQ(Primary(), before);
  const long long switchedMs = posix::MonotonicMs();
  for (int i = 0; i < 900 && confirmedSince(switchedMs) < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(confirmedSince(switchedMs), 1) << "stations did not carry on after the switchover";
  stop = true;
  for (std::thread& t : threads) t.join();
  for (auto& s : stations) s->Finish();

  // Who went to ST, and why.
  int toStatus = 0, inDoubtAdds = 0;
  for (int i = 0; i < kStations; ++i) {
    const Log& log = logs[static_cast<std::size_t>(i)];
    SCOPED_TRACE("station " + std::to_string(i));
    EXPECT_EQ(log.failure, "");
    EXPECT_EQ(ReadBytes(files.ErrorFile("S" + std::to_string(i))), "");
    if (i < kHeld) {
      // In flight at the kill: 2, with the delete's tag; or, when the lock
      // went with the old primary's sessions before this one's, confirmed.
      const bool confirmedHeld = !log.changes.empty() && log.changes.back().confirmed;
      EXPECT_TRUE(log.transfer.rfind("TRANSFER ST NA3653 2 ", 0) == 0 || confirmedHeld) << log.transfer;
    }
    if (log.transfer.empty()) continue;
    ++toStatus;
    if (!log.changes.empty())
      std::printf("station %d: %s, its change sent %+.1f s and answered %+.1f s from the kill\n", i,
                  log.transfer.c_str(), static_cast<double>(log.changes.back().sentMs - killedMs) / 1000,
                  static_cast<double>(log.changes.back().answeredMs - killedMs) / 1000);
    // Any other call goes to ST only when no node took writes for longer
    // than a call's connect bound (15 s): possible only while the engine
    // was failing over, on a machine slow enough to make it take that long.
    if (!log.atConfirm) {
      EXPECT_TRUE(log.transfer.find(" 2 ") != std::string::npos && log.transferMs >= killedMs &&
                  log.transferMs <= promotedMs + 1000)
          << log.transfer << " at " << (log.transferMs - killedMs) << " ms from the kill";
      std::printf("station %d: a call found no node taking writes within its bound\n", i);
      continue;
    }
    // A confirm goes to ST only when it was on its way when a primary's
    // connections ended: at the kill, or during the switchover.
    ASSERT_FALSE(log.changes.empty());
    const Change& last = log.changes.back();
    // While the primary changes, from the kill until the standby takes
    // writes, a change may reach the old primary (restarted by its keeper
    // for a moment) and lose its answer when the engine stops it.
    const bool atKill = last.sentMs <= promotedMs + 1000 && last.answeredMs >= kills.front();
    const bool atSwitch = last.sentMs <= switchedMs && last.answeredMs >= switchMs;
    EXPECT_TRUE(atKill || atSwitch) << log.transfer;
    inDoubtAdds += last.add;
  }

  // Every confirmed change is on the new primary, its history entry with it
  // (each change's name is its own); the held ones are not.
  const FileState state = InspectAddressFile(name);
  ASSERT_EQ(state.problem, "");
  RunResult history = Run(std::string(RMUTIL_PATH) + " history '" + name + "' --csv");
  ASSERT_EQ(history.exit, 0) << history.err;
  int confirmed = 0, found = 0, heldWentIn = 0;
  long long firstOnNewMs = -1;
  for (int i = 0; i < kStations; ++i) {
    const Log& log = logs[static_cast<std::size_t>(i)];
    const std::string own = RightJustified(std::to_string(i + 1));
    const Change* lastModify = nullptr;
    for (const Change& c : log.changes) {
      if (!c.confirmed) continue;
      ++confirmed;
      if (c.sentMs > killedMs && (firstOnNewMs < 0 || c.answeredMs < firstOnNewMs)) firstOnNewMs = c.answeredMs;
      // A delete (a held station's, confirmed) shows by the record's absence.
      bool there = c.expected.empty() ? state.records.count(c.custNo) == 0
                                      : history.out.find(Trimmed(c.expected.substr(6, 30))) != std::string::npos;
      if (c.add) there = there && state.records.count(c.custNo) && state.records.at(c.custNo) == c.expected;
      if (!c.add && !c.expected.empty()) lastModify = &c;
      found += there;
      EXPECT_TRUE(there) << "station " << i << ": confirmed change of " << c.custNo << " not on the new primary";
    }
    const bool lastInDoubt = !log.changes.empty() && !log.changes.back().confirmed && !log.changes.back().add;
    if (i < kHeld) {
      // In doubt: the postmaster's death freed the lock, and a change may
      // have committed before its answer was lost. Either way it is whole.
      const auto held = state.records.find(own);
      const bool gone = held == state.records.end();
      const bool confirmedHeld = !log.changes.empty() && log.changes.back().confirmed;
      EXPECT_TRUE(gone || (!confirmedHeld && held->second == RecordOf(Address(std::to_string(i + 1),
                                                                              "STATION RECORD " + std::to_string(i + 1)))));
      heldWentIn += gone && !confirmedHeld;
    } else if (lastModify && !lastInDoubt) {
      EXPECT_EQ(state.records.at(own), lastModify->expected) << "station " << i;
    }
  }
  EXPECT_EQ(found, confirmed);

  // The file's own count, its keys and records agree. (The control file's
  // count is each station's own as it last wrote it, which several stations
  // adding at once do not keep in step: not checked here.)
  r = Run(std::string(RMUTIL_PATH) + " check '" + name + "'");
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
  (void)inDoubtAdds;

  std::printf("failover: %d stations, changes confirmed %d, found on the new primary %d, stations sent to ST %d "
              "(of %d held in flight; %d of those in doubt went in), the standby (port %s, after %s; postmaster killed %zu time) took changes after %.1f s; switched back in %.1f s\n",
              kStations, confirmed, found, toStatus, kHeld, heldWentIn,
              after.c_str(), before.c_str(), kills.size(),
              firstOnNewMs < 0 ? -1.0 : static_cast<double>(firstOnNewMs - killedMs) / 1000, switchSeconds);
}

}  // namespace

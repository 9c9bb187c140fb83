// Stations at work on one address file through a name that lists both nodes
// of the pair: each a process of the program, keyed at an operator's pace by
// a thread of its own, with a log of every change it confirmed or tried. And
// the audit of the file against those logs, from its change history.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/station.h"
#include "tests/reliability/suite_files.h"

namespace pairtest {

// One change a station confirmed or tried.
struct Change {
  std::string custNo;    // right-justified, as key 0 holds it
  std::string expected;  // the record after it; empty for a delete
  bool add = false;
  long long sentMs = 0, answeredMs = 0;
  bool confirmed = false;
};

// What one station did.
struct StationLog {
  std::vector<Change> changes;
  std::string transfer;    // the TRANSFER line, when it went to ST
  bool atConfirm = false;  // the transfer came as the answer to a confirm
  long long transferMs = 0;
  std::string failure;     // anything else that went wrong
  // The keys answered after more than a second (a wait the station showed):
  // when each was sent and answered.
  struct Wait {
    long long sentMs, answeredMs;
  };
  std::vector<Wait> waits;
  long long keySentMs = 0;  // the key the station waits on the answer to; 0 between keys
};

class StationsAtWork {
 public:
  // `count` stations on the keyed file `name` (made here with one record
  // per station). The first `held` each delete their own record once and
  // stop at its confirm until ReleaseHeld; the others add and change
  // records until Stop.
  StationsAtWork(const std::string& name, int count, int held);
  // Kills the stations that are still running (a test that failed) and
  // waits for their threads.
  ~StationsAtWork();
  StationsAtWork(const StationsAtWork&) = delete;
  StationsAtWork& operator=(const StationsAtWork&) = delete;

  // Starts the threads; false (with the transcript in `why`) when a station
  // did not come up.
  bool Start(std::string& why);
  int HeldAtConfirm() const { return heldAtConfirm_; }
  void ReleaseHeld() { releaseHeld_ = true; }
  // The fewest changes confirmed by a working station (one not at ST) that
  // it sent after `fromMs`; a large number when none is working.
  int ConfirmedSince(long long fromMs) const;
  // Waits until ConfirmedSince(fromMs) >= n. Bounded only so that stations
  // that never get there fail the test rather than hang it.
  bool AwaitConfirmedSince(long long fromMs, int n) const;
  // Working stations among those that are not held.
  int Working() const;
  // Working stations that have waited more than `ms` for the answer to a key.
  int WaitingOver(long long ms) const;
  // Ends the loops after their current change, then the programs.
  void Stop();
  // A copy of the logs (Stop first for the final ones).
  std::vector<StationLog> Logs() const;
  std::string ErrorOutput(int station) const;
  std::string Transcript(int station) const;
  const std::string& name() const { return name_; }

 private:
  void Work(int station);

  const std::string name_;
  const int count_, held_;
  std::unique_ptr<reliability::SuiteFiles> files_;
  std::vector<std::unique_ptr<reliability::Station>> stations_;
  mutable std::mutex mutex_;  // guards logs_, written by the stations' threads
  std::vector<StationLog> logs_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false}, releaseHeld_{false};
  std::atomic<int> heldAtConfirm_{0};
};

// The file's change history against the stations' logs: every change a
// station saw confirmed has exactly one entry, and no station's change that
// was not confirmed has one. `historyCsv` is rmutil history --csv of the
// file.
struct Audit {
  int confirmed = 0;  // changes the stations saw confirmed
  int found = 0;      // of them with exactly one history entry
  std::vector<std::string> problems;
};
Audit AuditChanges(const std::vector<StationLog>& logs, const std::string& historyCsv);

}  // namespace pairtest

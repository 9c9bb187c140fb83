// What the network tests share: the pair's fixture on a network of namespaces
// (network_pair.sh), this test process moved into the stations' namespace so
// that every station, rmutil and the test's own connections cross the bridge
// the faults are made on; the faults themselves; and the checks and figures
// every fault ends with.
#pragma once

#include <memory>
#include <string>

#include "tests/server_pair/pair_fixture.h"
#include "tests/server_pair/stations_at_work.h"
#include "tests/support/background_command.h"

namespace nettest {

constexpr int kStations = 8;

class NetworkTest : public pairtest::PairTest {
 protected:
  void SetUp() override;
  // Takes every fault away before the logs are kept and the next test waits
  // for the formation to settle.
  void TearDown() override;

  // network_pair.sh COMMAND DIR ARGUMENTS (cut, loss, heal); fails the test
  // when the script does.
  void Network(const std::string& commandAndArguments);
  // "node1" or "node2", by port.
  std::string NodeAt(const std::string& port) const;
  std::string HostOf(const std::string& port) const { return port == node1_ ? host1_ : host2_; }
  // True once the node on `port` alone takes a write and commits it, on a
  // new connection.
  bool Commits(const std::string& port) const;
  // Waits until the monitor reports `node` in `reported` state; false when it
  // does not within `seconds` (bounded so that a stuck engine fails).
  bool AwaitReported(const std::string& node, const std::string& reported, int seconds);
  // A digest of every table of the file `file` on the node at `port`, read
  // there alone (a standby too).
  std::string Digest(const std::string& port, const std::string& file) const;
  // Waits until the standby on `port` holds what the primary holds of
  // `file`: true when it does.
  bool SameOnBoth(const std::string& primary, const std::string& standby, const std::string& file) const;

  // A keyed file of this test on the pair, and one in the scratch folder
  // with `records` addresses.
  std::string ServerName(const std::string& tag) const;
  std::string LocalFile(const std::string& tag, int records);
  // rmutil with `arguments`, left running beside the stations.
  std::unique_ptr<BackgroundCommand> Rmutil(const std::string& arguments, const std::string& tag);
  std::string Output(const std::string& tag) const;
  // The two files hold the same records (their CSV exports are equal), and
  // there are `records` of them.
  void ExpectSameRecords(const std::string& a, const std::string& b, int records);

  // What every fault ends with: the stations stopped, none at ST or failed;
  // every change a station saw confirmed exactly once in the history, no
  // other; rmutil check clean. Then prints, from `faultMs`, when writes were
  // possible again for the stations (`writesMs`), the stations' first
  // change sent after the fault and when every station had made one.
  void StopAndAudit(pairtest::StationsAtWork& stations, const std::string& fault, long long faultMs, long long writesMs);
  // The stations on a file of this test, at work, each with a change made.
  std::unique_ptr<pairtest::StationsAtWork> StationsAtWork(const std::string& tag);

  std::string stations_;  // the stations' namespace
};

}  // namespace nettest

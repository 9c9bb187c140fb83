/*
 * Each test starts from the formation named by NA_TEST_PG_PAIR_DIR: SetUp reads the monitor's and
 * nodes' ports from the script, each node's address from DIR/network, and waits for the formation
 * to settle. Every script command runs through Run in the test's scratch folder. Server lists both
 * nodes for libpq, and Primary learns the writable node's port from the connection libpq keeps.
 * TearDown keeps the logs only after a failure.
 */
#include "tests/server_pair/pair_fixture.h"

#include <libpq-fe.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pairtest {
void PairTest::SetUp() {
  const char* dir = std::getenv("NA_TEST_PG_PAIR_DIR");
  ASSERT_NE(dir, nullptr) << "run the test through ctest, which starts the formation";
  dir_ = dir;
  // The output is read as three whitespace-separated ports in the order monitor, node1, node2;
  // with fewer than three, node2_ stays empty and the next assertion fails.
  std::istringstream ports(Script("ports").out);
  ports >> monitor_ >> node1_ >> node2_;
  ASSERT_FALSE(node2_.empty()) << "no formation in " << dir_;
  std::ifstream network(dir_ + "/network");
  // Each line is name, namespace, address; lines for other names are skipped, and with no such
  // file both hosts stay 127.0.0.1.
  for (std::string name, ns, address; network >> name >> ns >> address;) {
    if (name == "node1") host1_ = address;
    if (name == "node2") host2_ = address;
  }
  // A formation another test has just failed or switched over settles first.
  const RunResult settled = Script("wait");
  ASSERT_EQ(settled.exit, 0) << settled.err;
}

void PairTest::TearDown() {
  // An empty dir_ means SetUp stopped before a formation was known, so there is nothing to keep.
  if (!HasFailure() || dir_.empty()) return;
  const RunResult kept = Script("keep-logs");
  std::printf("the formation's logs and the engine's events: %s%s", kept.out.c_str(), kept.err.c_str());
}

RunResult PairTest::Run(const std::string& command) { return RunCommand(command, scratch_.path().string()); }

RunResult PairTest::Script(const std::string& command, const std::string& argument) {
  // The folder and argument are single-quoted for the shell; an empty argument is left off rather
  // than passed as ''.
  return Run(std::string(PG_PAIR_SCRIPT) + " " + command + " '" + dir_ + "'" + (argument.empty() ? "" : " '" + argument + "'"));
}

std::string PairTest::Server() const {
  return "postgresql://postgres@" + host1_ + ":" + node1_ + "," + host2_ + ":" + node2_ +
         "/na_test?target_session_attrs=read-write";
}

std::string PairTest::Primary() const {
  // libpq tries the listed hosts and keeps one that takes read-write sessions, so PQport names
  // that node; on failure the port stays empty.
  PGconn* c = PQconnectdb((Server() + "&connect_timeout=5").c_str());
  std::string port;
  if (PQstatus(c) == CONNECTION_OK) port = PQport(c);
  PQfinish(c);
  return port;
}

}  // namespace pairtest

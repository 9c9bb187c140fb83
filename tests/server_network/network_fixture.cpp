/*
 * NetworkTest builds on PairTest. SetUp skips the test when the formation recorded a refusal,
 * reads the stations' namespace from DIR/network and moves the process into it; TearDown heals the
 * network before the base teardown runs. Tests apply faults through NETWORK_PAIR_SCRIPT with
 * Network, then poll the nodes over libpq (Commits, Digest, SameOnBoth) and the monitor
 * (AwaitReported). Other helpers build local files of generated records, run rmutil in the
 * background with its output in scratch files, and compare exports. StopAndAudit ends a test by
 * checking the station logs against rmutil history and check, and prints the timing figures
 * measured from the fault.
 */
#include "tests/server_network/network_fixture.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/posix/monotonic_clock.h"

namespace nettest {
namespace {

// Enters the stations' namespace once per process, before any thread of the
// test starts: a namespace is a thread's, and every thread and child made
// afterwards inherits it.
bool EnterNamespace(const std::string& ns, std::string& why) {
  // Remembers the namespace already entered, so a later SetUp in the same process skips setns; a
  // failed attempt leaves it unchanged.
  static std::string entered;
  if (entered == ns) return true;
  const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  // If the open succeeded but setns failed, the descriptor is closed before returning false; on
  // success it is closed too, because the thread stays in the namespace without it.
  if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
    why = "cannot enter the namespace " + ns;
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  entered = ns;
  return true;
}

std::string One(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  // Returns the first column of the first row, or an empty string when the query fails or returns
  // no rows, so callers cannot tell an empty value from an error.
  std::string value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  return value;
}

// A negative time passes through as -1 ("not seen"); otherwise the result is seconds after fromMs,
// for example 4500 from 1000 gives 3.5.
double Seconds(long long ms, long long fromMs) { return ms < 0 ? -1.0 : static_cast<double>(ms - fromMs) / 1000; }

}  // namespace

void NetworkTest::SetUp() {
  const char* dir = std::getenv("NA_TEST_PG_PAIR_DIR");
  ASSERT_NE(dir, nullptr) << "run the test through ctest, which starts the formation";
  std::ifstream refused(std::string(dir) + "/refused");
  std::string reason;
  // Any line in DIR/refused skips the test before PairTest::SetUp runs, so nothing is started.
  if (std::getline(refused, reason)) GTEST_SKIP() << "network namespaces refused (" << reason << ")";
  PairTest::SetUp();
  if (HasFatalFailure()) return;
  // dir_ is read only after the base SetUp has run; a fatal failure there ends SetUp first.
  std::ifstream network(dir_ + "/network");
  // Each line holds a name, a namespace and an address; only the line named stations is kept, and
  // a later such line replaces an earlier one.
  for (std::string name, ns, address; network >> name >> ns >> address;)
    if (name == "stations") stations_ = ns;
  ASSERT_FALSE(stations_.empty()) << "no stations' namespace in " << dir_ << "/network";
  std::string why;
  ASSERT_TRUE(EnterNamespace(stations_, why)) << why;
}

void NetworkTest::TearDown() {
  // Heals only when SetUp got as far as finding the namespace, so a skipped test runs no script.
  if (!stations_.empty()) Run(std::string(NETWORK_PAIR_SCRIPT) + " heal '" + dir_ + "'");
  PairTest::TearDown();
}

void NetworkTest::Network(const std::string& commandAndArguments) {
  std::istringstream words(commandAndArguments);
  std::string command, rest, word;
  words >> command;
  while (words >> word) rest += " '" + word + "'";
  // The first word is the script command, then dir_ and each further word go in single quotes, so
  // "loss node1 stations 10" becomes "loss 'DIR' 'node1' 'stations' '10'".
  const RunResult r = Run(std::string(NETWORK_PAIR_SCRIPT) + " " + command + " '" + dir_ + "'" + rest);
  ASSERT_EQ(r.exit, 0) << commandAndArguments << ": " << r.err;
}

// Any port other than node1_ maps to node2.
std::string NetworkTest::NodeAt(const std::string& port) const { return port == node1_ ? "node1" : "node2"; }

bool NetworkTest::Commits(const std::string& port) const {
  // With read-write as the target, the connection succeeds only on a node that takes writes, and
  // connect_timeout keeps each poll of a cut node short.
  PGconn* c = PQconnectdb(("postgresql://postgres@" + HostOf(port) + ":" + port +
                           "/na_test?target_session_attrs=read-write&connect_timeout=2")
                              .c_str());
  bool done = false;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, "SELECT txid_current()");
    done = PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
  }
  PQfinish(c);
  return done;
}

bool NetworkTest::AwaitReported(const std::string& node, const std::string& reported, int seconds) {
  const long long end = posix::MonotonicMs() + seconds * 1000LL;
  while (posix::MonotonicMs() < end) {
    std::istringstream states(Script("node-state", node).out);
    std::string now;
    // Only the first word of the node-state output is compared.
    states >> now;
    if (now == reported) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string NetworkTest::Digest(const std::string& port, const std::string& file) const {
  PGconn* c = PQconnectdb(("postgresql://postgres@" + HostOf(port) + ":" + port + "/na_test?connect_timeout=5").c_str());
  std::string digest;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, ("SELECT table_name FROM information_schema.tables WHERE table_schema = '" + file +
                             "' ORDER BY table_name")
                                .c_str());
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) {
      const std::string table = "\"" + file + "\".\"" + PQgetvalue(r, i, 0) + "\"";
      // Each table adds "name:count md5 ", where the md5 covers the rows sorted as text, so
      // storage order does not matter; an empty table gives an empty hash, and a failed connection
      // or missing schema gives an empty digest.
      digest += std::string(PQgetvalue(r, i, 0)) + ":" +
                One(c, "SELECT count(*) || ' ' || coalesce(md5(string_agg(t::text, '|' ORDER BY t::text)), '') FROM " +
                           table + " t") +
                " ";
    }
    PQclear(r);
  }
  PQfinish(c);
  return digest;
}

bool NetworkTest::SameOnBoth(const std::string& primary, const std::string& standby, const std::string& file) const {
  // The standby replays what it was sent a moment after the primary's
  // commit: bounded only so that one that never does fails the test.
  for (int i = 0; i < 300; ++i) {
    const std::string want = Digest(primary, file);
    // An empty primary digest never counts as a match, so an unreachable primary keeps the loop
    // polling for up to 300 tries of 100 ms plus connection time.
    if (!want.empty() && Digest(standby, file) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::unique_ptr<pairtest::StationsAtWork> NetworkTest::StationsAtWork(const std::string& tag) {
  auto stations = std::make_unique<pairtest::StationsAtWork>(ServerName(tag), kStations, 0);
  std::string why;
  // EXPECT rather than ASSERT, so the stations are returned even on failure; callers check
  // HasFailure.
  EXPECT_TRUE(stations->Start(why)) << why;
  EXPECT_TRUE(stations->AwaitConfirmedSince(0, 1)) << "the stations made no changes";
  return stations;
}

std::string NetworkTest::ServerName(const std::string& tag) const {
  // The process id keeps file names apart between test processes running at the same time.
  return Server() + "&file=" + tag + "_" + std::to_string(::getpid());
}

std::string NetworkTest::LocalFile(const std::string& tag, int records) {
  const std::string csv = scratch_.File(tag + ".csv"), file = scratch_.File(tag + ".dat");
  {
    std::ofstream out(csv);
    out << "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n";
    for (int i = 0; i < records; ++i)
      out << 200000 + i << ",CUSTOMER " << i << ",CUST,"  << i << " MAIN ST,,SPRINGFIELD,IL,62701,1\r\n";
  }
  RunResult r = Run(std::string(RMUTIL_PATH) + " create '" + file + "'");
  EXPECT_EQ(r.exit, 0) << r.err;
  r = Run(std::string(RMUTIL_PATH) + " import-csv '" + file + "' '" + csv + "'");
  EXPECT_EQ(r.exit, 0) << r.err;
  return file;
}

std::unique_ptr<BackgroundCommand> NetworkTest::Rmutil(const std::string& arguments, const std::string& tag) {
  return std::make_unique<BackgroundCommand>(std::string(RMUTIL_PATH) + " " + arguments, scratch_.File(tag + ".out"),
                                             scratch_.File(tag + ".err"));
}

std::string NetworkTest::Output(const std::string& tag) const {
  std::ifstream in(scratch_.File(tag + ".out"));
  // Returns the command's standard output followed by its error output; a missing file adds
  // nothing.
  return std::string(std::istreambuf_iterator<char>(in), {}) + [&] {
    std::ifstream err(scratch_.File(tag + ".err"));
    return std::string(std::istreambuf_iterator<char>(err), {});
  }();
}

void NetworkTest::ExpectSameRecords(const std::string& a, const std::string& b, int records) {
  const RunResult ra = Run(std::string(RMUTIL_PATH) + " export-csv '" + a + "'");
  const RunResult rb = Run(std::string(RMUTIL_PATH) + " export-csv '" + b + "'");
  ASSERT_EQ(ra.exit, 0) << ra.err;
  ASSERT_EQ(rb.exit, 0) << rb.err;
  // Expects the header line plus one line per record, counted in the first export only.
  EXPECT_EQ(std::count(ra.out.begin(), ra.out.end(), '\n'), records + 1);
  EXPECT_TRUE(ra.out == rb.out) << "the copy differs from its source";
}

void NetworkTest::StopAndAudit(pairtest::StationsAtWork& stations, const std::string& fault, long long faultMs,
                               long long writesMs) {
  stations.Stop();
  const std::vector<pairtest::StationLog> logs = stations.Logs();
  int toStatus = 0;
  long long first = -1, all = -1;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const pairtest::StationLog& log = logs[i];
    SCOPED_TRACE("station " + std::to_string(i));
    EXPECT_EQ(log.failure, "");
    EXPECT_EQ(stations.ErrorOutput(static_cast<int>(i)), "");
    long long own = -1;
    for (const pairtest::Change& c : log.changes)
      if (c.confirmed && c.sentMs > faultMs && (own < 0 || c.answeredMs < own)) own = c.answeredMs;
    if (own >= 0 && (first < 0 || own < first)) first = own;
    // all is the latest of the stations' first changes; -2 marks that a station had none and then
    // sticks, so 1200 and 3400 give 3400, but any station without a change gives -2 and the
    // printout shows -1.
    all = own < 0 || all == -2 ? -2 : std::max(all, own);
    if (log.transfer.empty()) continue;
    ++toStatus;
    // A call waits through the fault within its bound: no station goes to ST.
    ADD_FAILURE() << "went to ST at " << Seconds(log.transferMs, faultMs) << " s from the fault: " << log.transfer;
  }
  RunResult history = Run(std::string(RMUTIL_PATH) + " history '" + stations.name() + "' --csv");
  ASSERT_EQ(history.exit, 0) << history.err;
  const pairtest::Audit audit = pairtest::AuditChanges(logs, history.out);
  for (const std::string& problem : audit.problems) ADD_FAILURE() << problem;
  // Each confirmed change must appear in the history exactly as often as the audit counted it.
  EXPECT_EQ(audit.found, audit.confirmed);
  const RunResult check = Run(std::string(RMUTIL_PATH) + " check '" + stations.name() + "'");
  EXPECT_EQ(check.exit, 0) << check.out << check.err;
  std::printf("network, %s: writes possible %.1f s after the fault; the stations' first change %.1f s, all %zu "
              "stations had changed again %.1f s (first change %.1f s after writes); stations sent to ST %d; "
              "changes confirmed %d, with one history entry each %d\n",
              fault.c_str(), Seconds(writesMs, faultMs), Seconds(first, faultMs), logs.size(),
              all < 0 ? -1.0 : Seconds(all, faultMs), first < 0 ? -1.0 : Seconds(first, writesMs), toStatus,
              audit.confirmed, audit.found);
}

}  // namespace nettest

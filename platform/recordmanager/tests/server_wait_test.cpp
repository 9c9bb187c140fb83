// A call that finds no server taking writes (a failover under way, a server
// restarting) keeps trying up to the name's wait bound and tells the
// program's observer that it waits; past the bound it answers 2. A refusal
// that waiting cannot change answers after one attempt.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/recordmanager/postgres/pg_connection.h"
#include "platform/recordmanager/postgres/pg_name.h"
#include "platform/recordmanager/postgres/pg_refusal.h"
#include "platform/recordmanager/postgres/pg_wait.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"

namespace {

using namespace rm;

std::string Text(const std::string& path) {
  std::string text = ReadBytes(path);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The TLS server the ctest fixture started: its folder, and a name for its
// socket as the superuser.
std::string TlsDir() {
  const char* dir = std::getenv("NA_TEST_PG_TLS_DIR");
  if (dir == nullptr) throw std::runtime_error("NA_TEST_PG_TLS_DIR is not set: run the test through ctest");
  return dir;
}
std::string SocketUri(const std::string& database = "na_test") {
  return "postgresql:///" + database + "?host=" + TlsDir() + "&port=" + Text(TlsDir() + "/port") + "&user=postgres";
}
using rmtest::Address;
using rmtest::Station;

// The notices a record manager's observer was told, for as long as it lives.
struct Told {
  RecordManager& manager;
  std::vector<WaitNotice> notices;
  std::function<void()> atFirst;  // run at the first notice of a wait
  explicit Told(RecordManager& observed) : manager(observed) {
    manager.SetWaitObserver([this](const WaitNotice& notice) {
      notices.push_back(notice);
      if (!notice.ended && notices.size() == 1 && atFirst) atFirst();
    });
  }
  ~Told() { manager.SetWaitObserver(nullptr); }
};

TEST(ServerNames, WaitIsOursAWholeNumberOfSecondsFrom1To3600) {
  struct Case {
    const char* query;
    int seconds;  // -1: the name is refused
  };
  const Case cases[] = {
      {"file=a", 0},          {"file=a&wait=1", 1},  {"wait=3600&file=a", 3600}, {"file=a&wait=0", -1},
      {"file=a&wait=3601", -1}, {"file=a&wait=", -1}, {"file=a&wait=-5", -1},     {"file=a&wait=1.5", -1},
      {"file=a&wait=10s", -1},  {"file=a&wait=+9", -1}, {"file=a&wait=9&wait=9", -1}, {"file=a&wait=00060", -1},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("postgresql://h/db?sslmode=require&") + c.query;
    SCOPED_TRACE(name);
    pg::ServerName out;
    const std::string problem = pg::ParseServerName(name, out);
    if (c.seconds < 0) {
      EXPECT_NE(problem, "");
      continue;
    }
    EXPECT_EQ(problem, "");
    EXPECT_EQ(out.connection, "postgresql://h/db?sslmode=require");  // never handed to libpq
    EXPECT_EQ(out.waitSeconds, c.seconds);
  }
  // A bad wait is a name that names no keyed file: 12, before any server is asked.
  auto manager = MakeRecordManager();
  Station s(*manager);
  EXPECT_EQ(s.Open(SocketUri() + "&file=a&wait=0"), kFileNotFound);
  // The bound: the name's own, else its connect_timeout when shorter than the default.
  EXPECT_EQ(pg::WaitBoundSeconds("postgresql://h/db", 90), 90);
  EXPECT_EQ(pg::WaitBoundSeconds("postgresql://h/db?connect_timeout=5", 0), 5);
  EXPECT_EQ(pg::WaitBoundSeconds("postgresql://h/db?connect_timeout=5", 30), 30);
  EXPECT_EQ(pg::WaitBoundSeconds("postgresql://h/db?connect_timeout=600", 0), pg::kDefaultWaitSeconds);
  EXPECT_EQ(pg::WaitBoundSeconds("postgresql://h/db", 0), pg::kDefaultWaitSeconds);
}

// Each refusal against the real servers of the tests: the TLS server (TCP,
// verify-full, a password role, a certificate role) and the shared one.
TEST(ServerRefusals, WhatWaitingCannotChangeAnswersAfterOneAttempt) {
  const std::string dir = TlsDir();
  const std::string port = Text(dir + "/port");
  const std::string password = Text(dir + "/teller.password");
  const std::string admin = SocketUri();
  const auto tls = [&](const std::string& who, const std::string& hosts, const std::string& ca = "ca.crt") {
    return "postgresql://" + who + "@" + hosts + "/na_test?sslmode=verify-full&sslrootcert=" + dir + "/tls/" + ca;
  };
  const std::string at = "localhost:" + port;
  const std::string teller = "teller:" + password;
  struct Case {
    const char* what;
    std::string connection;
    int status;
  };
  const Case cases[] = {
      {"a host name unknown", "postgresql://nosuchhost.invalid:" + port + "/na_test", kIoError},
      {"a certificate of another CA", tls(teller, at, "other-ca.crt"), kIoError},
      {"a host the certificate does not name", tls(teller, "127.0.0.1:" + port), kIoError},
      {"no pg_hba.conf rule", "postgresql://" + teller + "@" + at + "/na_test?sslmode=disable", kIoError},
      {"a wrong password", tls("teller:wrong", at), kAccessDenied},
      {"a role unknown", tls("nosuchrole:x", at), kAccessDenied},
      {"a database missing", SocketUri("no_such_database"), kFileNotFound},
      {"the role's connections used up", tls(teller, at), kIoError},
      // The other host of a name is still tried when one is unknown.
      {"one host unknown, the other there", tls(teller, "nosuchhost.invalid:" + port + "," + at), kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool limited = std::string(c.what) == "the role's connections used up";
    if (limited) {
      ASSERT_EQ(pgtest::Sql(admin, "ALTER ROLE teller CONNECTION LIMIT 0"), "");
    }
    pg::Connection connection;
    // A refusal taken for a passing state would try again until this bound,
    // and the program would be told of the wait after its first second.
    int noticesTold = 0;
    connection.TellWaitsTo(std::make_shared<const WaitObserver>([&](const WaitNotice&) { ++noticesTold; }));
    EXPECT_EQ(connection.Open(c.connection, pg::MonotonicMs() + 5000), c.status) << pg::LastRefusal();
    EXPECT_EQ(noticesTold, 0) << pg::LastRefusal();
    if (limited) {
      ASSERT_EQ(pgtest::Sql(admin, "ALTER ROLE teller CONNECTION LIMIT -1"), "");
    }
  }
}

// A name's first host whose machine takes the connection and then says
// nothing (hung, or frozen: the kernel still completes the handshake) is
// given up after its own bound, and the next host, which takes writes, is
// connected to within the call's.
TEST(ServerHosts, AHostThatTookTheConnectionAndFellSilentIsPassedForTheNext) {
  const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 8), 0);  // never accepted, never answered
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string dir = TlsDir();
  const std::string name = "postgresql://teller:" + Text(dir + "/teller.password") + "@127.0.0.1:" +
                           std::to_string(ntohs(address.sin_port)) + ",localhost:" + Text(dir + "/port") +
                           "/na_test?sslmode=verify-full&sslrootcert=" + dir + "/tls/ca.crt&connect_timeout=2";
  pg::Connection connection;
  EXPECT_EQ(connection.Open(name, pg::MonotonicMs() + 30000), kOk) << pg::LastRefusal();
  // One attempt: the silent host holds exactly one connection in its queue.
  ASSERT_EQ(::fcntl(silent, F_SETFL, O_NONBLOCK), 0);
  int queued = 0;
  for (int taken; (taken = ::accept(silent, nullptr, nullptr)) >= 0; ++queued) ::close(taken);
  EXPECT_EQ(queued, 1);
  ::close(silent);
}

// A server of the test's own, stopped under an open file: past a short wait
// bound the call answers 2; with the default bound the call waits, tells the
// observer, and goes on once the server is back (started here by the
// observer itself at the first notice, so that nothing races a clock).
TEST(ServerWait, ACallWaitsForTheServerToComeBackAndTellsTheWait) {
  pgtest::PrivateServer server;
  const std::string name = server.Uri() + "&file=waits";
  rmtest::MakeAddressFile(name, {Address("1"), Address("2")});

  {
    auto manager = MakeRecordManager();
    Station s(*manager);
    ASSERT_EQ(s.Open(name + "&wait=1"), kOk);
    server.Stop();
    EXPECT_EQ(s.Get(kGetFirst), kIoError);
    Station other(*manager);
    EXPECT_EQ(other.Open(name + "&wait=1"), kIoError);

    // rmutil says once that it waits, then why it gave up.
    TempDir scratch;
    const RunResult stat = RunCommand(CommandLine(RMUTIL_PATH, {"stat", name + "&wait=2"}), scratch.path().string());
    EXPECT_EQ(stat.exit, 1);
    EXPECT_EQ(stat.err.find("rmutil: waiting to reach the server (up to 2 s)\n"), 0u) << stat.err;
    EXPECT_EQ(stat.err.find("waiting", 10), std::string::npos) << stat.err;
    EXPECT_NE(stat.err.find("(status 2)"), std::string::npos) << stat.err;
    server.Start();
  }

  // The observer is the manager's, set after its file opened; another
  // manager of the process, which does not call meanwhile, hears nothing.
  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(name), kOk);
  auto bystander = MakeRecordManager();
  Station idle(*bystander);
  ASSERT_EQ(idle.Open(name), kOk);
  Told unheard(*bystander);
  Told told(*manager);
  told.atFirst = [&] { server.Start(); };
  server.Stop();
  EXPECT_EQ(s.Get(kGetFirst), kOk);
  EXPECT_EQ(s.Get(kGetNext), kOk);
  ASSERT_GE(told.notices.size(), 2u);
  const WaitNotice& first = told.notices.front();
  EXPECT_EQ(first.what, WaitNotice::For::kServerTakingWrites);
  EXPECT_GE(first.seconds, 1);
  EXPECT_EQ(first.boundSeconds, pg::kDefaultWaitSeconds);
  EXPECT_FALSE(first.ended);
  // Told once more when the call returned, and nothing after it: the next
  // call did not wait.
  EXPECT_TRUE(told.notices.back().ended);
  for (std::size_t i = 0; i + 1 < told.notices.size(); ++i) EXPECT_FALSE(told.notices[i].ended);
  EXPECT_TRUE(unheard.notices.empty());
  // Every notice of a read says it is one, the last too.
  for (const WaitNotice& notice : told.notices) EXPECT_EQ(notice.call, WaitNotice::Call::kRead);

  // A change waits the same way, and its notices say it is a change; the
  // next read's are a read's again.
  for (const bool change : {true, false}) {
    SCOPED_TRACE(change ? "a change" : "a read after it");
    Told again(*manager);
    again.atFirst = [&] { server.Start(); };
    server.Stop();
    if (change) EXPECT_EQ(s.Put(kUpdate, s.Record()), kOk);
    else EXPECT_EQ(s.Get(kGetFirst), kOk);
    ASSERT_GE(again.notices.size(), 2u);
    for (const WaitNotice& notice : again.notices)
      EXPECT_EQ(notice.call, change ? WaitNotice::Call::kChange : WaitNotice::Call::kRead);
  }
}

}  // namespace

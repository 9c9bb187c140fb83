// Who is connected, as the server's administrator sees it in
// pg_stat_activity: a station's session is NA's, an rmutil command's
// (create as well) is "rmutil" and the command, unless the name or PGAPPNAME
// gives its own application name.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/station.h"
#include "tests/reliability/suite_files.h"
#include "tests/support/pg_test_server.h"

namespace {

using namespace reliability;

// A database of the test's own, so that every session in it is one the test
// made; dropped at the end with whatever is still connected.
class ServerApplicationName : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "CREATE DATABASE " + database_), "");
  }
  void TearDown() override { pgtest::Sql(pgtest::Uri(), "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)"); }

  // The application names of the sessions in the test's database, other
  // than the asking one's, in order.
  std::string Names(const std::string& where = "true") {
    std::string value;
    const std::string error = pgtest::Sql(
        pgtest::Uri(pgtest::SocketDir(), database_),
        "SELECT coalesce(string_agg(application_name, ',' ORDER BY application_name), '') FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid() AND " + where,
        &value);
    return error.empty() ? value : error;
  }

  // Runs `command` while another session holds what `hold` takes in an open
  // transaction: the application names of the sessions then waiting for a
  // lock, once one does, and the command's exit status once the holder has
  // ended its transaction with `end`.
  struct Held {
    std::string shown;
    int exit = -1;
  };
  Held WhileHeld(const std::string& hold, const std::string& command, const std::string& end = "COMMIT") {
    Held held;
    PGconn* holder = PQconnectdb(pgtest::Uri(pgtest::SocketDir(), database_).c_str());
    EXPECT_EQ(PQstatus(holder), CONNECTION_OK);
    PQclear(PQexec(holder, ("BEGIN; " + hold).c_str()));
    std::thread run([&] {
      const int status = std::system(command.c_str());
      held.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    for (int i = 0; i < 200 && held.shown.empty(); ++i) {
      held.shown = Names("wait_event_type = 'Lock'");
      if (held.shown.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PQclear(PQexec(holder, end.c_str()));
    PQfinish(holder);
    run.join();
    return held;
  }

  const std::string database_ = "na_appname_" + std::to_string(::getpid());
  const std::string name_ = pgtest::Uri(pgtest::SocketDir(), database_) + "&file=addresses";
};

TEST_F(ServerApplicationName, AStationsSessionIsNAs) {
  SuiteFiles files({RecordOf({"1", "CUSTOMER 1", "1 MAIN ST", "SPRINGFIELD", "IL", "62701", "1"})}, name_);
  Station s(files.Command(files.WriteContext("A.json")), files.ErrorFile("A"));
  ASSERT_NE(s.AwaitWait(), "") << s.Transcript();
  // The station holds its session from its start; the test's own setup, made
  // without a program's name, is known by the test's process name.
  EXPECT_EQ(Names("application_name = 'NA'"), "NA");
  EXPECT_EQ(s.Press("ESC").rfind("TRANSFER MN", 0), 0u) << s.Transcript();
  EXPECT_EQ(s.Finish(), 0);
}

TEST_F(ServerApplicationName, AnRmutilCommandsSessionIsNamedByItsCommandUnlessTheNameOrPgappnameSaysOtherwise) {
  ASSERT_EQ(std::system((std::string(RMUTIL_PATH) + " create '" + name_ + "'").c_str()), 0);
  struct Case {
    std::string environment, name, shown;
  };
  for (const Case& c : std::vector<Case>{{"", name_, "rmutil dump"},
                                         {"PGAPPNAME=depot_audit", name_, "depot_audit"},
                                         {"PGAPPNAME=depot_audit", name_ + "&application_name=nightly", "nightly"},
                                         {"", name_ + "&fallback_application_name=nightly", "nightly"}}) {
    SCOPED_TRACE(c.environment + " " + c.name);
    // The records locked away, so that the command's session waits where the
    // test can see it (for up to its lock timeout).
    const Held held = WhileHeld("LOCK TABLE addresses.record IN ACCESS EXCLUSIVE MODE",
                                "env " + c.environment + " " + RMUTIL_PATH + " dump '" + c.name + "' > /dev/null");
    EXPECT_EQ(held.shown, c.shown);
    EXPECT_EQ(held.exit, 0);
  }
}

TEST_F(ServerApplicationName, RmutilCreatesSessionIsNamedByItsCommand) {
  // The file's schema made and not yet committed by another session, so that
  // the create's own waits for it; rolled back, the create goes on.
  const Held held = WhileHeld("CREATE SCHEMA addresses", std::string(RMUTIL_PATH) + " create '" + name_ + "'", "ROLLBACK");
  EXPECT_EQ(held.shown, "rmutil create");
  EXPECT_EQ(held.exit, 0);
  EXPECT_EQ(std::system((std::string(RMUTIL_PATH) + " stat '" + name_ + "' > /dev/null").c_str()), 0);
}

}  // namespace

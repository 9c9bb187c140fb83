// The whole program on a keyed file on the server keeps one connection for
// its whole run: entering and leaving activities, opening and closing the
// lookup window, confirming a change, none of them connects again (each
// Close and Open of the address file once cost a new connection and the
// preparing of every statement). Counted in the server's own list of
// sessions, not timed.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/station.h"
#include "tests/reliability/suite_files.h"
#include "tests/support/pg_test_server.h"

namespace {

using namespace reliability;

std::string Value(const std::string& sql) {
  std::string value;
  const std::string error = pgtest::Sql(pgtest::Uri(), sql, &value);
  return error.empty() ? value : error;
}

TEST(ServerConnections, OneConnectionServesTheStationsWholeRun) {
  const std::string name = pgtest::FreshName("na_conn");
  const std::string application = "na_" + pgtest::FileOf(name);
  std::vector<std::string> records;
  for (int i = 1; i <= 40; ++i)
    records.push_back(RecordOf({std::to_string(i), "CUSTOMER " + std::to_string(i), "1 MAIN ST", "SPRINGFIELD", "IL",
                                "62701", "1"}));
  SuiteFiles files(records, name + "&application_name=" + application);
  // The test's own setup keeps its connection, under the same name.
  const std::string setup = Value("SELECT coalesce(string_agg(pid::text, ','), '0') FROM pg_stat_activity "
                                  "WHERE application_name = '" + application + "'");
  // Each of the station's server processes, by pid and start time: a new
  // connection is a new process.
  const std::string sessions = "SELECT coalesce(string_agg(pid::text || '@' || extract(epoch from backend_start)::text, ' '), '') "
                               "FROM pg_stat_activity WHERE application_name = '" + application +
                               "' AND pid NOT IN (" + setup + ")";
  std::set<std::string> seen;

  Station s(files.Command(files.WriteContext("A.json")), files.ErrorFile("A"));
  ASSERT_NE(s.AwaitWait(), "");
  const auto press = [&](const std::string& key) {
    ASSERT_EQ(s.Press(key).rfind("TRANSFER", 0), std::string::npos) << key << "\n" << s.Transcript();
    seen.insert(Value(sessions));
  };
  const std::string newName = "NAME TYPED BY THE STATION 0001";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Modify: the lookup window opened, paged and left; back to the menu.
    for (const char* key : {"2", "F10", "PGDN", "PGDN", "PGUP", "ESC", "ESC"}) press(key);
    // A change confirmed.
    for (const std::string& key : ModifyScript("7", records[6], newName).keys) press(key);
    // Inquiry: a record looked up, the window opened and left; back to the menu.
    for (const char* key : {"3", "1", "ENTER", "ESC", "F10", "PGDN", "ESC", "ESC"}) press(key);
  }
  EXPECT_EQ(s.Press("ESC").rfind("TRANSFER MN", 0), 0u) << s.Transcript();
  EXPECT_EQ(s.Finish(), 0);
  EXPECT_EQ(ReadBytes(files.ErrorFile("A")), "");
  const FileState state = InspectAddressFile(files.addressFile);
  ASSERT_EQ(state.problem, "");
  EXPECT_EQ(state.records.at("     7"), ModifyScript("7", records[6], newName).expected);
  ASSERT_EQ(seen.size(), 1u) << "the station's sessions changed during its run";
  const std::string only = *seen.begin();
  EXPECT_FALSE(only.empty());
  EXPECT_EQ(only.find(' '), std::string::npos) << "more than one session at once: " << only;
}

// The round trips each key costs the station, from the server's log of the
// statements of its session (log_statement for that session only): what a
// station far from its server waits for.
TEST(ServerConnections, EachKeyTakesAFewRoundTrips) {
  const std::string name = pgtest::FreshName("na_trips");
  const std::string application = "na_" + pgtest::FileOf(name);
  std::vector<std::string> records;
  for (int i = 1; i <= 200; ++i)
    records.push_back(RecordOf({std::to_string(i), "CUSTOMER " + std::to_string(i), "1 MAIN ST", "SPRINGFIELD", "IL",
                                "62701", "1"}));
  SuiteFiles files(records, name + "&application_name=" + application + "&options=-c%20log_statement%3Dall");
  const std::string setup = Value("SELECT coalesce(string_agg(pid::text, ','), '0') FROM pg_stat_activity "
                                  "WHERE application_name = '" + application + "'");
  // The Opens that read the file's definition as text, to be parsed and
  // planned again: only a session's first Open of the file.
  int unprepared = 0;
  const auto statements = [&] {
    const std::string pid = Value("SELECT coalesce(string_agg(pid::text, ','), '') FROM pg_stat_activity WHERE "
                                  "application_name = '" + application + "' AND pid NOT IN (" + setup + ")");
    std::ifstream log(pgtest::SocketDir() + "/server.log");
    int count = 0;
    unprepared = 0;
    for (std::string line; std::getline(log, line);) {
      if (!pid.empty() && line.find("[" + pid + "] LOG:  execute <unnamed>: SELECT application_id") != std::string::npos)
        ++unprepared;
      if (pid.empty() || (line.find("[" + pid + "] LOG:  execute ") == std::string::npos &&
                          line.find("[" + pid + "] LOG:  statement: ") == std::string::npos))
        continue;
      // An Open sends its reads of the file's definition in one batch, one
      // round trip, led by the look for the file's schema: as text on a
      // session's first Open of the file, by name (prepared) after it.
      const bool prepared = line.find("execute na_open_") != std::string::npos;
      const bool batched = prepared ? line.find("execute na_open_schema") == std::string::npos
                                    : line.find(".keyed_file") != std::string::npos ||
                                          line.find("FROM pg_index WHERE") != std::string::npos ||
                                          line.find("FROM pg_class WHERE") != std::string::npos;
      if (!batched) ++count;
    }
    return count;
  };
  Station s(files.Command(files.WriteContext("A.json")), files.ErrorFile("A"));
  ASSERT_NE(s.AwaitWait(), "");
  int last = statements();
  const auto trips = [&](const std::vector<std::string>& keys) {
    // Each key reads from the server: nothing read for an earlier key is
    // served to it.
    for (const std::string& key : keys)
      EXPECT_EQ(s.Press(key).rfind("TRANSFER", 0), std::string::npos) << key << "\n" << s.Transcript();
    const int now = statements();
    const int spent = now - last;
    last = now;
    return spent;
  };
  // Each step with the most round trips it may take: a page of the window
  // is read ahead by one statement, an Open rereads the file's definition on
  // the kept connection in one.
  struct Step {
    const char* what;
    std::vector<std::string> keys;
    int most;
  };
  const Step steps[] = {
      {"entering Modify", {"2"}, 1},
      {"F10", {"F10"}, 2},
      {"PgDn", {"PGDN"}, 1},
      {"PgDn again", {"PGDN"}, 1},
      {"PgUp", {"PGUP"}, 1},
      {"leaving the window", {"ESC"}, 1},
      {"Modify's read", {Token('7'), "ENTER"}, 2},
      {"leaving Modify", {"ESC", "ESC", "ESC"}, 0},
      {"entering Inquiry", {"3"}, 1},
      {"an Inquiry step", {"1", "ENTER"}, 2},
      {"the next Inquiry step", {"ENTER"}, 2},
  };
  for (const Step& step : steps) EXPECT_LE(trips(step.keys), step.most) << step.what;
  EXPECT_EQ(trips({"ESC", "ESC"}), 0);
  // Of the Opens above (entering an activity, the window and leaving it)
  // and the start's, only the start's, the session's first, reads the
  // definition as text.
  EXPECT_EQ(unprepared, 1);
  EXPECT_EQ(s.Press("ESC").rfind("TRANSFER MN", 0), 0u) << s.Transcript();
  EXPECT_EQ(s.Finish(), 0);
}

}  // namespace

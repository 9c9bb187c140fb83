// The whole program with its address file on the PostgreSQL server, when the
// server is not there for the call that confirms a change: its connection
// killed before, during or after the call, or the server stopped and started
// again in between. A call that had sent nothing when the connection was lost
// connects again and goes on, with no trip to "ST"; so does a change whose
// connection was killed in flight, found not committed and sent again.
// Nothing is half done or made twice; the next start of the program works.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <chrono>
#include <thread>

#include "tests/reliability/station.h"
#include "tests/reliability/suite_files.h"
#include "tests/support/pg_holder.h"
#include "tests/support/pg_test_server.h"

namespace {

using namespace reliability;

enum class Kind { Add, Modify, Delete };
enum class Moment { Before, During, After };

struct FaultCase {
  const char* name;
  Kind kind;
  Moment moment;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const NewAddress kNew = {"77", "NEW CUSTOMER", "1 MAIN ST", "SPRINGFIELD", "IL", "62701", "1"};
const NewAddress kOld = {"42", "ACME FREIGHT", "1 MAIN ST", "SPRINGFIELD", "IL", "62701", "1"};
const std::string kName30 = "NAME TYPED BY THE STATION 0001";

Script ScriptOf(Kind kind) {
  switch (kind) {
    case Kind::Add: return AddScript(kNew);
    case Kind::Modify: return ModifyScript("42", RecordOf(kOld), kName30);
    case Kind::Delete: return DeleteScript("42");
  }
  return {};
}

using pgtest::Holder;

std::string Count(const std::string& sql) {
  std::string value;
  const std::string error = pgtest::Sql(pgtest::Uri(), sql, &value);
  return error.empty() ? value : error;
}

class ServerFault : public ::testing::TestWithParam<FaultCase> {};

// What the file must hold after the fault: the change whole when its call
// completed, else not at all.
void ExpectFile(const std::string& addressFile, Kind kind, bool changed) {
  const FileState state = InspectAddressFile(addressFile);
  ASSERT_EQ(state.problem, "");
  const Script script = ScriptOf(kind);
  const auto old = state.records.find("    42");
  const bool hasNew = state.records.count("    77") > 0;
  switch (kind) {
    case Kind::Add:
      EXPECT_EQ(hasNew, changed);
      if (changed) {
        EXPECT_EQ(state.records.at("    77"), script.expected);
      }
      break;
    case Kind::Modify:
      ASSERT_TRUE(old != state.records.end());
      EXPECT_EQ(old->second, changed ? script.expected : RecordOf(kOld));
      break;
    case Kind::Delete:
      EXPECT_EQ(old == state.records.end(), changed);
      break;
  }
}

// A new start of the program reaches the menu and leaves for MN.
void ExpectNextStartWorks(SuiteFiles& files) {
  Station again(files.Command(files.WriteContext("again.json")), files.ErrorFile("again"));
  ASSERT_NE(again.AwaitWait(), "");
  EXPECT_EQ(again.Press("ESC").rfind("TRANSFER MN", 0), 0u) << again.Transcript();
  EXPECT_EQ(again.Finish(), 0);
}

TEST_P(ServerFault, TheChangeGoesOnAndIsMadeOnce) {
  const FaultCase& c = GetParam();
  const std::string name = pgtest::FreshName("na_faults");
  const std::string application = "na_" + pgtest::FileOf(name);
  SuiteFiles files({RecordOf(kOld), RecordOf({"43", "BOLT", "2 MAIN ST", "PEORIA", "IL", "62702", "0"})},
                   name + "&application_name=" + application);
  const std::string schema = "\"" + pgtest::FileOf(name) + "\"";
  // The test's own setup keeps its connection for the rest of its run, under
  // the same name: the station's is the one that was not there before it.
  const std::string setup = Count("SELECT coalesce(string_agg(pid::text, ','), '0') FROM pg_stat_activity "
                                  "WHERE application_name = '" + application + "'");
  const std::string station = "SELECT count(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity WHERE application_name = '" +
                              application + "' AND pid NOT IN (" + setup + ")";
  Station s(files.Command(files.WriteContext("A.json")), files.ErrorFile("A"));
  ASSERT_NE(s.AwaitWait(), "");
  const Script script = ScriptOf(c.kind);
  for (std::size_t k = 0; k < script.confirm; ++k)
    ASSERT_EQ(s.Press(script.keys[k]).rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
  ASSERT_NE(s.lastWait().find("Press ENTER to"), std::string::npos) << s.Transcript();

  std::string answer;
  switch (c.moment) {
    case Moment::Before:
      ASSERT_EQ(Count(station), "1");
      answer = s.Press("ENTER");
      break;
    case Moment::During: {
      Holder holder(pgtest::Uri());
      ASSERT_TRUE(holder.Run("BEGIN; LOCK TABLE " + schema + ".record IN EXCLUSIVE MODE"));
      s.Send("ENTER");
      bool waiting = false;
      for (int i = 0; i < 500 && !waiting; ++i) {
        waiting = Count("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + application +
                        "' AND wait_event_type = 'Lock'") == "1";
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(waiting);
      ASSERT_EQ(Count(station), "1");
      // The change, sent again, waits for the lock until it goes.
      holder.Run("ROLLBACK");
      answer = s.AwaitWait();
      break;
    }
    case Moment::After:
      ASSERT_EQ(s.Press("ENTER").rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
      ASSERT_EQ(Count(station), "1");
      // The next call of the next cycle: the look-up of a customer number.
      ASSERT_EQ(s.Press("9").rfind("TRANSFER", 0), std::string::npos);
      answer = s.Press("ENTER");
      break;
  }
  // The station carries on: its next screen, and no transfer.
  EXPECT_EQ(answer.rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
  EXPECT_NE(answer, "") << s.Transcript();
  EXPECT_EQ(s.Finish(), 3) << s.Transcript();
  EXPECT_EQ(ReadBytes(files.ErrorFile("A")), "");
  ExpectFile(files.addressFile, c.kind, true);
  // Made once: the record's insert, and the change if it is not that insert.
  EXPECT_EQ(Count("SELECT count(*) FROM " + schema + ".change_history WHERE key0 = convert_to('" +
                  (c.kind == Kind::Add ? "    77" : "    42") + "', 'UTF8')"),
            c.kind == Kind::Add ? "1" : "2");
  ExpectNextStartWorks(files);
}

INSTANTIATE_TEST_SUITE_P(
    OnServer, ServerFault,
    ::testing::Values(FaultCase{"AddKilledBefore", Kind::Add, Moment::Before},
                      FaultCase{"AddKilledDuring", Kind::Add, Moment::During},
                      FaultCase{"AddKilledAfter", Kind::Add, Moment::After},
                      FaultCase{"ModifyKilledBefore", Kind::Modify, Moment::Before},
                      FaultCase{"ModifyKilledDuring", Kind::Modify, Moment::During},
                      FaultCase{"ModifyKilledAfter", Kind::Modify, Moment::After},
                      FaultCase{"DeleteKilledBefore", Kind::Delete, Moment::Before},
                      FaultCase{"DeleteKilledDuring", Kind::Delete, Moment::During},
                      FaultCase{"DeleteKilledAfter", Kind::Delete, Moment::After}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The server restarted while the station waits at the question before a
// change: the confirm connects again and the change is made. A station
// started while the server is down waits for it and reaches the menu.
TEST(ServerRestarted, BetweenCallsTheConfirmGoesOnAndAStartWaitsForTheServer) {
  pgtest::PrivateServer server;
  const struct {
    Kind kind;
    const char* tag;
  } cases[] = {{Kind::Add, "NA3639"}, {Kind::Modify, "NA3629"}, {Kind::Delete, "NA3653"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    SuiteFiles files({RecordOf(kOld)}, server.Uri() + "&file=restarted" + std::to_string(++n));
    Station s(files.Command(files.WriteContext("A.json")), files.ErrorFile("A"));
    ASSERT_NE(s.AwaitWait(), "");
    const Script script = ScriptOf(c.kind);
    for (std::size_t k = 0; k < script.confirm; ++k)
      ASSERT_EQ(s.Press(script.keys[k]).rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
    server.Stop();
    server.Start();
    EXPECT_EQ(s.Press("ENTER").rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
    EXPECT_EQ(s.Finish(), 3);
    EXPECT_EQ(ReadBytes(files.ErrorFile("A")), "");
    ExpectFile(files.addressFile, c.kind, true);
    if (n == 1) {
      server.Stop();
      std::thread restart([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        server.Start();
      });
      ExpectNextStartWorks(files);
      restart.join();
    }
  }
}

// The connection of the open lookup window ended by the server: the window's
// next read connects again and pages on. Where no server can be reached at
// all, the read answers 2, and ST learns it under the activity's tag.
TEST(ServerLookup, AConnectionEndedUnderTheOpenWindowPagesOnOrReachesStatusWith2) {
  for (const auto& [activity, tag] : {std::pair{"2", "LookUp-NA mod"}, std::pair{"3", "LookUp-inq"}}) {
    SCOPED_TRACE(tag);
    const std::string name = pgtest::FreshName("na_lookup");
    const std::string application = "na_" + pgtest::FileOf(name);
    SuiteFiles files({RecordOf(kOld), RecordOf({"43", "BOLT", "2 MAIN ST", "PEORIA", "IL", "62702", "0"})},
                     name + "&application_name=" + application);
    Station s(files.Command(files.WriteContext("A.json")), files.ErrorFile("A"));
    ASSERT_NE(s.AwaitWait(), "");
    ASSERT_EQ(s.Press(activity).rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
    ASSERT_EQ(s.Press("F10").rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
    ASSERT_NE(Count("SELECT count(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity WHERE application_name = '" +
                    application + "'"),
              "0");
    EXPECT_EQ(s.Press("PGDN").rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
    EXPECT_EQ(s.Press("END").rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
    EXPECT_EQ(s.Finish(), 3);
  }
  // A server of its own, stopped under the open window: the read tries to
  // connect again for the name's wait bound, then answers 2.
  pgtest::PrivateServer server;
  SuiteFiles files({RecordOf(kOld), RecordOf({"43", "BOLT", "2 MAIN ST", "PEORIA", "IL", "62702", "0"})},
                   server.Uri() + "&file=lookup&wait=2");
  Station s(files.Command(files.WriteContext("A.json")), files.ErrorFile("A"));
  ASSERT_NE(s.AwaitWait(), "");
  ASSERT_EQ(s.Press("3").rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
  ASSERT_EQ(s.Press("F10").rfind("TRANSFER", 0), std::string::npos) << s.Transcript();
  server.Stop();
  // The tag holds a blank: the line is compared up to the status.
  EXPECT_EQ(s.Press("PGDN").rfind("TRANSFER ST LookUp-inq 2 ", 0), 0u) << s.Transcript();
  EXPECT_EQ(s.Finish(), 0);
}

// Another session holds the record table in EXCLUSIVE mode, which plain reads
// pass: the program starts, and its inquiry and lookup window read the file
// as if the lock were not there.
TEST(ServerLocked, InquiryAndTheLookupWindowPassALockThatPlainReadsPass) {
  const std::string name = pgtest::FreshName("na_locked");
  SuiteFiles files({RecordOf(kOld), RecordOf({"43", "BOLT", "2 MAIN ST", "PEORIA", "IL", "62702", "0"})}, name);
  Holder holder(pgtest::Uri());
  ASSERT_TRUE(holder.Run("BEGIN; LOCK TABLE \"" + pgtest::FileOf(name) + "\".record IN EXCLUSIVE MODE"));
  Station s(files.Command(files.WriteContext("A.json")), files.ErrorFile("A"));
  ASSERT_NE(s.AwaitWait(), "");
  // Inquiry from the lowest number: 42, then 43; then the window, and back.
  for (const char* key : {"3", "ENTER", "ENTER", "ESC", "F10", "PGDN", "END", "ESC", "ESC"})
    ASSERT_EQ(s.Press(key).rfind("TRANSFER", 0), std::string::npos) << key << "\n" << s.Transcript();
  EXPECT_EQ(s.Press("ESC").rfind("TRANSFER MN", 0), 0u) << s.Transcript();
  EXPECT_EQ(s.Finish(), 0);
  holder.Run("ROLLBACK");
}

}  // namespace

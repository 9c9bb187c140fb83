// A keyed file on the server when the server is not there for a call: the
// connection killed before, during and after a call, a lock held beyond the
// wait, and the server stopped and started between calls. A call that had
// sent nothing when the connection was lost connects again and goes on; so
// does a read whose answer was lost. A change whose answer was lost answers 2
// (85 for the lock), and nothing is half done.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;
using rmtest::Address;
using rmtest::Station;

// A connection of the test's own, holding whatever it began until it is
// dropped.
class Holder {
 public:
  explicit Holder(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {}
  ~Holder() { PQfinish(conn_); }
  std::string Run(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    const ExecStatusType kind = PQresultStatus(r);
    std::string error = kind == PGRES_COMMAND_OK || kind == PGRES_TUPLES_OK ? "" : PQresultErrorMessage(r);
    PQclear(r);
    return error;
  }

 private:
  PGconn* conn_;
};

// The station's own server process, found by the application name its
// keyed-file name carries; ended by the time this returns.
std::string Terminate(const std::string& application) {
  std::string killed;
  const std::string error = pgtest::Sql(pgtest::Uri(),
                                        "SELECT count(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity "
                                        "WHERE application_name = '" + application + "'",
                                        &killed);
  return error.empty() ? killed : error;
}

// Waits until the station's server process waits for a lock.
bool AwaitLockWait(const std::string& application) {
  for (int i = 0; i < 500; ++i) {
    std::string waiting;
    pgtest::Sql(pgtest::Uri(),
                "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + application +
                    "' AND wait_event_type = 'Lock'",
                &waiting);
    if (waiting == "1") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::uint32_t Count(Station& s) {
  s.key = std::string(64, ' ');
  if (s.Call(kStat) != kOk) return UINT32_MAX;
  std::uint32_t count = 0;
  std::memcpy(&count, s.data.data() + 6, 4);
  return count;
}

class ServerFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    rmtest::MakeAddressFile(name, {Address("1", "ACME", "one"), Address("2", "BOLT", "two")});
    application = "faults_" + pgtest::FileOf(name);
    stationName = name + "&application_name=" + application;
    schema = "\"" + pgtest::FileOf(name) + "\"";
  }

  // What the file holds, read on a connection of its own.
  void ExpectFile(std::uint32_t count, const std::string& nameOf1, bool has3) {
    auto fresh = MakeRecordManager();
    Station s(*fresh);
    ASSERT_EQ(s.Open(name), kOk);
    EXPECT_EQ(Count(s), count);
    ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
    EXPECT_EQ(s.Name(), rmtest::Pad(nameOf1, 30));
    EXPECT_EQ(s.Get(kGetEqualKeyOnly, 0, "     3"), has3 ? kOk : kKeyNotFound);
  }

  std::string name = pgtest::FreshName("faults");
  std::string application, stationName, schema;
  std::unique_ptr<RecordManager> manager = MakeRecordManager();
};

// A station that sat at a prompt while its session was ended: its next call,
// change or read, connects again and goes on, with its position kept.
TEST_F(ServerFaults, ConnectionKilledBeforeACallConnectsAgainAndGoesOn) {
  const struct {
    std::int16_t op;
    std::uint32_t count;
    const char* nameOf1;
    bool has3;
  } cases[] = {{kGetNext, 2, "one", false},
               {kInsert, 3, "one", true},
               {kUpdate, 3, "changed", true},
               {kDelete, 2, "", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    Station s(*manager);
    ASSERT_EQ(s.Open(stationName), kOk);
    ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
    ASSERT_EQ(Terminate(application), "1");
    if (c.op == kGetNext) {
      ASSERT_EQ(s.Get(kGetNext), kOk);
      EXPECT_EQ(s.CustNo(), "     2");
    } else {
      EXPECT_EQ(s.Put(c.op, c.op == kInsert ? Address("3", "CRANE", "three") : Address("1", "ACME", "changed")), kOk);
    }
    auto fresh = MakeRecordManager();
    Station check(*fresh);
    ASSERT_EQ(check.Open(name), kOk);
    EXPECT_EQ(Count(check), c.count);
    EXPECT_EQ(check.Get(kGetEqual, 0, "     1"), *c.nameOf1 ? kOk : kKeyNotFound);
    if (*c.nameOf1) {
      EXPECT_EQ(check.Name(), rmtest::Pad(c.nameOf1, 30));
    }
    EXPECT_EQ(check.Get(kGetEqualKeyOnly, 0, "     3"), c.has3 ? kOk : kKeyNotFound);
  }
}

// A Get Next or Get Previous whose connection was lost goes on from the record
// it stood on, in the order of a key with duplicates too, whether it found the
// connection lost before it asked (the rows read ahead then dropped) or lost
// its answer on the way (asked again).
TEST_F(ServerFaults, AReadAcrossALostConnectionKeepsItsPlace) {
  const std::string dup = pgtest::FreshName("faults_dup");
  const std::string dupApplication = "faults_" + pgtest::FileOf(dup);
  std::vector<std::string> records;
  for (int i = 1; i <= 6; ++i) records.push_back(Address(std::to_string(i), i % 2 ? "SAME" : "OTHER", "n" + std::to_string(i)));
  rmtest::MakeAddressFile(dup, records);
  const std::string station = dup + "&application_name=" + dupApplication;
  const std::string table = "\"" + pgtest::FileOf(dup) + "\".record";
  for (const bool answerLost : {false, true}) {
    SCOPED_TRACE(answerLost ? "answer lost" : "lost before");
    Station s(*manager);
    ASSERT_EQ(s.Open(station), kOk);
    // By abbreviated name: OTHER 2, 4, 6, then SAME 1, 3, 5.
    ASSERT_EQ(s.Get(kGetFirst, 1), kOk);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s.Get(kGetNext, 1), kOk);
    ASSERT_EQ(s.CustNo(), "     1");
    ASSERT_EQ(s.Get(kGetNext, 1), kOk);
    ASSERT_EQ(s.CustNo(), "     3");
    // Past the rows read ahead, so that each read goes to the server.
    const auto pastReadAhead = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    if (!answerLost) {
      ASSERT_EQ(Terminate(dupApplication), "1");
      pastReadAhead();
      EXPECT_EQ(s.Get(kGetNext, 1), kOk);
      EXPECT_EQ(s.CustNo(), "     5");
      ASSERT_EQ(Terminate(dupApplication), "1");
      pastReadAhead();
      EXPECT_EQ(s.Get(kGetPrevious, 1), kOk);
      EXPECT_EQ(s.CustNo(), "     3");
    } else {
      // The read waits at the server for a lock the test holds until the
      // station's session has been ended under it.
      pastReadAhead();
      Holder holder(pgtest::Uri());
      ASSERT_EQ(holder.Run("BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE"), "");
      int status = -1;
      std::thread call([&] { status = s.Get(kGetPrevious, 1); });
      const bool waited = AwaitLockWait(dupApplication);
      EXPECT_EQ(Terminate(dupApplication), "1");
      holder.Run("ROLLBACK");
      call.join();
      ASSERT_TRUE(waited);
      EXPECT_EQ(status, kOk);
      EXPECT_EQ(s.CustNo(), "     1");
    }
  }
}

TEST_F(ServerFaults, ConnectionKilledDuringACallAnswers2AndChangesNothing) {
  for (std::int16_t op : {kInsert, kUpdate, kDelete}) {
    SCOPED_TRACE(op);
    Station s(*manager);
    ASSERT_EQ(s.Open(stationName), kOk);
    ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
    // The call waits for a lock the test holds, and is killed while it waits.
    Holder holder(pgtest::Uri());
    ASSERT_EQ(holder.Run("BEGIN; LOCK TABLE " + schema + ".record IN EXCLUSIVE MODE"), "");
    int status = -1;
    std::thread call([&] {
      status = s.Put(op, op == kInsert ? Address("3", "CRANE", "three") : Address("1", "ACME", "changed"));
    });
    const bool waited = AwaitLockWait(application);
    EXPECT_EQ(Terminate(application), "1");
    call.join();
    ASSERT_TRUE(waited);
    holder.Run("ROLLBACK");
    EXPECT_EQ(status, kIoError);
    ExpectFile(2, "one", false);
  }
}

TEST_F(ServerFaults, ConnectionKilledAfterACallKeepsWhatItDid) {
  Station s(*manager);
  ASSERT_EQ(s.Open(stationName), kOk);
  ASSERT_EQ(s.Put(kInsert, Address("3", "CRANE", "three")), kOk);
  ASSERT_EQ(Terminate(application), "1");
  EXPECT_EQ(s.Get(kGetNext), kEndOfFile);
  EXPECT_EQ(s.Get(kGetPrevious), kOk);
  EXPECT_EQ(s.CustNo(), "     2");
  ExpectFile(3, "one", true);
}

// A streamed load (rmutil copy) whose connection is killed midway answers 2
// and leaves nothing; the next Open loads again.
TEST_F(ServerFaults, ConnectionKilledDuringAStreamedLoadLeavesNothing) {
  ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "DELETE FROM " + schema + ".record; UPDATE " + schema +
                                           ".keyed_file SET record_count = 0; DELETE FROM " + schema + ".change_history"),
            "");
  const auto record = [](int i) { return Address(std::to_string(1000 + i), "LOAD"); };
  std::shared_ptr<KeyedFile> file;
  ASSERT_EQ(MakeKeyedFiles()->Open(stationName, file), kOk);
  ASSERT_EQ(file->BeginStreamedBulk(), kOk);
  int status = kOk;
  for (int i = 0; i < 5000 && status == kOk; ++i) {
    if (i == 2500) {
      ASSERT_EQ(Terminate(application), "1");
    }
    status = file->BulkInsert(record(i));
  }
  if (status == kOk) status = file->CommitBulk();
  EXPECT_EQ(status, kIoError);
  file.reset();
  std::string rows;
  ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "SELECT (SELECT count(*) FROM " + schema + ".record) + (SELECT count(*) FROM " +
                                           schema + ".change_history) + (SELECT record_count FROM " + schema +
                                           ".keyed_file)",
                        &rows),
            "");
  EXPECT_EQ(rows, "0");
  ASSERT_EQ(MakeKeyedFiles()->Open(stationName, file), kOk);
  ASSERT_EQ(file->BeginStreamedBulk(), kOk);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(file->BulkInsert(record(i)), kOk);
  ASSERT_EQ(file->CommitBulk(), kOk);
  std::int64_t count = 0;
  ASSERT_EQ(file->CountRecords(count), kOk);
  EXPECT_EQ(count, 5000);
}

TEST_F(ServerFaults, LockHeldBeyondTheWaitAnswers85) {
  Station s(*manager);
  ASSERT_EQ(s.Open(name), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
  Holder holder(pgtest::Uri());
  // Another station's transaction holding the record itself.
  ASSERT_EQ(holder.Run("BEGIN; SELECT 1 FROM " + schema + ".record WHERE k0 = '\\x202020202031' FOR UPDATE"), "");
  ASSERT_EQ(s.Get(kGetFirst), kOk);  // readers do not wait for a writer
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.Put(kUpdate, Address("1", "ACME", "changed")), kLocked);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
  // And a whole table locked against every change.
  ASSERT_EQ(holder.Run("LOCK TABLE " + schema + ".record IN EXCLUSIVE MODE"), "");
  EXPECT_EQ(s.Put(kInsert, Address("3", "CRANE", "three")), kLocked);
  holder.Run("ROLLBACK");
  ExpectFile(2, "one", false);
  // The failed calls left the block where it was.
  ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
  EXPECT_EQ(s.Put(kUpdate, Address("1", "ACME", "changed")), kOk);
  EXPECT_EQ(s.Put(kInsert, Address("3", "CRANE", "three")), kOk);
  ExpectFile(3, "changed", true);
}

TEST_F(ServerFaults, DuplicateFromAnotherConnectionAnswers5) {
  auto other = MakeRecordManager();
  Station a(*manager), b(*other);
  ASSERT_EQ(a.Open(name), kOk);
  ASSERT_EQ(b.Open(name), kOk);
  EXPECT_EQ(b.Get(kGetEqualKeyOnly, 0, "     3"), kKeyNotFound);
  ASSERT_EQ(a.Put(kInsert, Address("3", "CRANE", "first")), kOk);
  EXPECT_EQ(b.Put(kInsert, Address("3", "CRANE", "second")), kDuplicateKey);
  ASSERT_EQ(b.Get(kGetEqual, 0, "     3"), kOk);
  EXPECT_EQ(b.Name(), rmtest::Pad("first", 30));
  EXPECT_EQ(Count(b), 3u);
}

// The server stopped under an open file and started again: an Open made
// while it is down keeps trying and opens once it is back; the open file's
// next change connects again and goes on. An Open while it stays down
// answers 2 once the connect bound has passed.
TEST(ServerStopped, AnOpenWaitsForTheServerAndTheNextCallGoesOn) {
  pgtest::PrivateServer server;
  const std::string name = server.Uri() + "&file=addresses";
  rmtest::MakeAddressFile(name, {Address("1", "ACME", "one")});
  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(name), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
  server.Stop();
  std::thread restart([&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    server.Start();
  });
  Station t(*manager);
  EXPECT_EQ(t.Open(name), kOk);
  restart.join();
  EXPECT_EQ(t.Get(kGetFirst), kOk);
  EXPECT_EQ(s.Put(kUpdate, Address("1", "ACME", "changed")), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
  EXPECT_EQ(s.Name(), rmtest::Pad("changed", 30));

  server.Stop();
  Station u(*manager);
  EXPECT_EQ(u.Open(name), kIoError);
}

// Another session holds the record table in EXCLUSIVE mode, which plain reads
// pass. So does everything a reading use does (rmutil stat, dump, export-csv,
// history and check; NA's inquiry and lookup window): the open, Stat, the reads
// in either key's order and the history, also on a file from before the
// history, whose table only a change makes. The first change of the open file
// waits for the lock as any change does, and works once it is gone.
TEST_F(ServerFaults, ReadingUsesPassALockThatPlainReadsPass) {
  for (const bool hasHistory : {true, false}) {
    SCOPED_TRACE(hasHistory ? "with its history" : "from before the history");
    if (!hasHistory) {
      ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "DROP TABLE " + schema + ".change_history"), "");
    }
    Holder holder(pgtest::Uri());
    ASSERT_EQ(holder.Run("BEGIN; LOCK TABLE " + schema + ".record IN EXCLUSIVE MODE"), "");
    auto fresh = MakeRecordManager();
    Station s(*fresh);
    ASSERT_EQ(s.Open(name), kOk);
    EXPECT_EQ(Count(s), 2u);
    for (const std::int16_t key : {std::int16_t{0}, std::int16_t{1}}) {
      EXPECT_EQ(s.Get(kGetFirst, key), kOk);
      EXPECT_EQ(s.Get(kGetNext, key), kOk);
      EXPECT_EQ(s.Get(kGetNext, key), kEndOfFile);
      EXPECT_EQ(s.Get(kGetLast, key), kOk);
      EXPECT_EQ(s.Get(kGetPrevious, key), kOk);
    }
    EXPECT_EQ(s.Get(kGetGreaterOrEqual, 1, "B     "), kOk);
    EXPECT_EQ(s.Get(kGetEqualKeyOnly, 0, "     2"), kOk);
    EXPECT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
    std::shared_ptr<KeyedFile> file;
    ASSERT_EQ(MakeKeyedFiles()->Open(name, file), kOk);
    int entries = 0;
    EXPECT_EQ(file->ReadHistory({}, [&](const HistoryEntry&) { ++entries; }), kOk);
    EXPECT_EQ(entries, hasHistory ? 2 : 0);

    if (hasHistory) {
      EXPECT_EQ(s.Put(kUpdate, Address("1", "ACME", "changed")), kLocked);
    }
    holder.Run("ROLLBACK");
    EXPECT_EQ(s.Put(kUpdate, Address("1", "ACME", hasHistory ? "changed" : "again")), kOk);
    ExpectFile(2, hasHistory ? "changed" : "again", false);
  }
}

}  // namespace

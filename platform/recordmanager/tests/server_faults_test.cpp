// A keyed file on the server when the server is not there for a call: the
// connection killed before, during and after a call, a lock held beyond the
// wait, the server stopped and started between calls, and the network lost
// around a change (through a proxy that drops what the test tells it to). A
// call that had sent nothing when the connection was lost connects again and
// goes on; so does a read whose answer was lost. A change whose answer was
// lost is resolved by its token: answered as committed when it was, sent
// once more when it was not. Each is checked against the history: the change
// found once, nothing that was not confirmed.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"
#include "tests/support/pg_fault_proxy.h"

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

// The server store's prepared statements, as the proxy sees them named on
// the wire.
constexpr const char* kInsertStatement = "na_insert";
constexpr const char* kUpdateStatement = "na_update";
constexpr const char* kDeleteStatement = "na_delete";
constexpr const char* kTokenCheckStatement = "na_token_check";

// A customer number as key 0 holds it: right-aligned in 6.
std::string Key(const std::string& number) { return std::string(6 - number.size(), ' ') + number; }

std::string HistoryOf(const std::string& uri, const std::string& schema, const std::string& key) {
  std::string entries;
  const std::string error =
      pgtest::Sql(uri,
                  // A history from before tokens has no column for one: counted as none.
                  "SELECT coalesce(string_agg(operation, ',' ORDER BY sequence), '') || ' tokens ' || "
                  "count(to_jsonb(h) ->> 'token') FROM " +
                      schema + ".change_history h WHERE key0 = convert_to('" + key + "', 'UTF8')",
                  &entries);
  return error.empty() ? entries : error;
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
  void SetUp() override { Fresh(); }

  // A new file of records 1 and 2, for the next case.
  void Fresh() {
    name = pgtest::FreshName("faults");
    rmtest::MakeAddressFile(name, {Address("1", "ACME", "one"), Address("2", "BOLT", "two")});
    application = "faults_" + pgtest::FileOf(name);
    stationName = name + "&application_name=" + application;
    schema = "\"" + pgtest::FileOf(name) + "\"";
  }

  // What the file holds, read on a connection of its own: record 1 named
  // `nameOf1`, or gone when that is empty.
  void ExpectFile(std::uint32_t count, const std::string& nameOf1, bool has3) {
    auto fresh = MakeRecordManager();
    Station s(*fresh);
    ASSERT_EQ(s.Open(name), kOk);
    EXPECT_EQ(Count(s), count);
    EXPECT_EQ(s.Get(kGetEqual, 0, "     1"), nameOf1.empty() ? kKeyNotFound : kOk);
    if (!nameOf1.empty()) {
      EXPECT_EQ(s.Name(), rmtest::Pad(nameOf1, 30));
    }
    EXPECT_EQ(s.Get(kGetEqualKeyOnly, 0, "     3"), has3 ? kOk : kKeyNotFound);
  }

  // The entries of the record whose key 0 is `key`, oldest first, and how
  // many carry a token: "insert,update tokens 2".
  std::string History(const std::string& key) {
    return HistoryOf(pgtest::Uri(), schema, key);
  }

  std::string name, application, stationName, schema;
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
    ExpectFile(c.count, c.nameOf1, c.has3);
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
    // Outside Begin Read and End Read nothing is read ahead: each read
    // goes to the server.
    if (!answerLost) {
      ASSERT_EQ(Terminate(dupApplication), "1");
      EXPECT_EQ(s.Get(kGetNext, 1), kOk);
      EXPECT_EQ(s.CustNo(), "     5");
      ASSERT_EQ(Terminate(dupApplication), "1");
      EXPECT_EQ(s.Get(kGetPrevious, 1), kOk);
      EXPECT_EQ(s.CustNo(), "     3");
    } else {
      // The read waits at the server for a lock the test holds until the
      // station's session has been ended under it.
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

// The session ended while the change waited for a lock: it had not
// committed, so it is sent again on a new connection, and made once.
TEST_F(ServerFaults, ConnectionKilledDuringAChangeSendsItAgainAndMakesItOnce) {
  const struct {
    std::int16_t op;
    std::uint32_t count;
    const char* nameOf1;
    bool has3;
    const char* history;  // of record 1, or of record 3 for the insert
  } cases[] = {{kInsert, 3, "one", true, "insert tokens 1"},
               {kUpdate, 2, "changed", false, "insert,update tokens 2"},
               {kDelete, 1, "", false, "insert,delete tokens 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    if (c.op != kInsert) Fresh();
    Station s(*manager);
    ASSERT_EQ(s.Open(stationName), kOk);
    ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
    // The call waits for a lock the test holds, and is killed while it waits.
    Holder holder(pgtest::Uri());
    ASSERT_EQ(holder.Run("BEGIN; LOCK TABLE " + schema + ".record IN EXCLUSIVE MODE"), "");
    int status = -1;
    std::thread call([&] {
      status = s.Put(c.op, c.op == kInsert ? Address("3", "CRANE", "three") : Address("1", "ACME", "changed"));
    });
    const bool waited = AwaitLockWait(application);
    EXPECT_EQ(Terminate(application), "1");
    holder.Run("ROLLBACK");
    call.join();
    ASSERT_TRUE(waited);
    EXPECT_EQ(status, kOk);
    ExpectFile(c.count, c.nameOf1, c.has3);
    EXPECT_EQ(History(c.op == kInsert ? "     3" : "     1"), c.history);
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

// What a load left: records, distinct keys, entries and the kept count,
// "records 5000 keys 5000 entries 5000 count 5000".
std::string LoadedCounts(const std::string& uri, const std::string& schema) {
  std::string counts;
  const std::string error = pgtest::Sql(
      uri,
      "SELECT 'records ' || (SELECT count(*) FROM " + schema + ".record) || ' keys ' || (SELECT count(DISTINCT k0) FROM " +
          schema + ".record) || ' entries ' || (SELECT count(*) FROM " + schema +
          ".change_history) || ' count ' || (SELECT record_count FROM " + schema + ".keyed_file)",
      &counts);
  return error.empty() ? counts : error;
}

// A load, streamed (rmutil copy) or row by row (rmutil load), whose
// connection is killed midway is sent again whole on a new connection and
// commits every record once, each with its entry.
TEST_F(ServerFaults, ALoadWhoseConnectionIsKilledMidwayIsSentAgainWhole) {
  for (const bool streamed : {true, false}) {
    SCOPED_TRACE(streamed ? "streamed" : "row by row");
    ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "DELETE FROM " + schema + ".record; UPDATE " + schema +
                                             ".keyed_file SET record_count = 0; DELETE FROM " + schema + ".change_history"),
              "");
    const auto record = [](int i) { return Address(std::to_string(1000 + i), "LOAD"); };
    std::shared_ptr<KeyedFile> file;
    ASSERT_EQ(MakeKeyedFiles()->Open(stationName, file), kOk);
    ASSERT_EQ(streamed ? file->BeginStreamedBulk() : file->BeginBulk(), kOk);
    for (int i = 0; i < 5000; ++i) {
      if (i == 2500) {
        ASSERT_EQ(Terminate(application), "1");
      }
      ASSERT_EQ(file->BulkInsert(record(i)), kOk) << i;
    }
    ASSERT_EQ(file->CommitBulk(), kOk);
    EXPECT_EQ(LoadedCounts(pgtest::Uri(), schema), "records 5000 keys 5000 entries 5000 count 5000");
  }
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
// answers 2 once the name's wait bound has passed.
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
  EXPECT_EQ(u.Open(name + "&wait=1"), kIoError);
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

// A keyed file reached through the fault proxy, and the same file reached
// directly for checking what the server holds.
class ServerLostAnswer : public ::testing::Test {
 protected:
  using Fault = pgtest::FaultProxy::Fault;

  explicit ServerLostAnswer(const std::string& serverDir = pgtest::SocketDir(), const std::string& serverUri = pgtest::Uri())
      : proxy(serverDir), directUri(serverUri) {}

  // A new file of records 1 (ACME) and 2 (BOLT), opened through the proxy.
  void Fresh() {
    const std::string file = pgtest::FileOf(pgtest::FreshName("lost"));
    schema = "\"" + file + "\"";
    direct = directUri + "&file=" + file;
    rmtest::MakeAddressFile(direct, {Address("1", "ACME", "one"), Address("2", "BOLT", "two")});
    application = "lost_" + file;
    file_.reset();
    ASSERT_EQ(MakeKeyedFiles()->Open(proxy.Uri() + "&file=" + file + "&application_name=" + application, file_),
              kOk);
  }

  // Record `key` as the server holds it now.
  int Stored(const std::string& key, StoredRecord& out) {
    std::shared_ptr<KeyedFile> check;
    if (int st = MakeKeyedFiles()->Open(direct, check); st != kOk) return st;
    return check->Find(0, Seek::kEqual, Key(key), 0, out);
  }

  // The change the station delivered is the one the server stored.
  void ExpectStoredAs(const std::string& key, const StoredRecord& delivered) {
    StoredRecord stored;
    ASSERT_EQ(Stored(key, stored), kOk);
    EXPECT_EQ(delivered.id, stored.id);
    EXPECT_EQ(delivered.version, stored.version);
    EXPECT_EQ(delivered.data, stored.data);
    EXPECT_EQ(delivered.order, stored.order);
  }

  std::string History(const std::string& key) { return HistoryOf(directUri, schema, Key(key)); }

  pgtest::FaultProxy proxy;
  std::string directUri, direct, schema, application;
  std::shared_ptr<KeyedFile> file_;
};

// Each change with its answer lost after its commit (its resend would meet
// itself: 5 for the insert, 80 for the update and delete) and with its
// connection cut before it reached the server (its resend is the change).
// Either way the call answers 0 with the record as stored, and the history
// holds the change once. The update moves the record to another abbreviated
// name, so that it takes a new sequence in key 1's order.
TEST_F(ServerLostAnswer, AChangeWhoseAnswerWasLostIsMadeOnceAndAnsweredAsStored) {
  for (const Fault fault : {Fault::kDropAnswer, Fault::kCutBefore}) {
    for (const char* statement : {kInsertStatement, kUpdateStatement, kDeleteStatement}) {
      SCOPED_TRACE(std::string(statement) + (fault == Fault::kDropAnswer ? ", answer dropped" : ", cut before"));
      Fresh();
      StoredRecord one, out;
      ASSERT_EQ(file_->Find(0, Seek::kEqual, Key("1"), 0, one), kOk);
      proxy.Arm(fault, statement);
      const std::string name = statement;
      if (name == kInsertStatement) {
        EXPECT_EQ(file_->Insert(Address("3", "CRANE", "three"), out), kOk);
        ExpectStoredAs("3", out);
        EXPECT_EQ(History("3"), "insert tokens 1");
      } else if (name == kUpdateStatement) {
        EXPECT_EQ(file_->Update(one, Address("1", "ZEBRA", "changed"), out), kOk);
        ExpectStoredAs("1", out);
        EXPECT_EQ(History("1"), "insert,update tokens 2");
        // What the call delivered is fit for the station's next change.
        EXPECT_EQ(file_->Update(out, Address("1", "ZEBRA", "again"), out), kOk);
      } else {
        EXPECT_EQ(file_->Delete(one), kOk);
        EXPECT_EQ(Stored("1", out), kKeyNotFound);
        EXPECT_EQ(History("1"), "insert,delete tokens 2");
      }
      EXPECT_TRUE(proxy.AwaitStruck());
    }
  }
}

// The check of a lost answer loses its own answer: the change is resolved
// again, and still made once.
TEST_F(ServerLostAnswer, ACheckWhoseAnswerIsLostTooIsResolvedAgain) {
  Fresh();
  StoredRecord one, out;
  ASSERT_EQ(file_->Find(0, Seek::kEqual, Key("1"), 0, one), kOk);
  proxy.Arm(Fault::kHoldAfter, kUpdateStatement);
  int status = -1;
  std::thread call([&] { status = file_->Update(one, Address("1", "ZEBRA", "changed"), out); });
  const bool struck = proxy.AwaitStruck();
  proxy.Arm(Fault::kDropAnswer, kTokenCheckStatement);
  proxy.Release();
  call.join();
  ASSERT_TRUE(struck);
  EXPECT_TRUE(proxy.AwaitStruck());
  EXPECT_EQ(status, kOk);
  ExpectStoredAs("1", out);
  EXPECT_EQ(History("1"), "insert,update tokens 2");
}

// A change cut off before it reached the server, while another station
// changed or deleted the record: sent again under the same checks, it
// answers 80, and only the other station's change is in the history.
TEST_F(ServerLostAnswer, AChangeSentAgainAfterAnotherStationChangedTheRecordAnswers80) {
  for (const char* statement : {kUpdateStatement, kDeleteStatement}) {
    SCOPED_TRACE(statement);
    Fresh();
    StoredRecord one, out;
    ASSERT_EQ(file_->Find(0, Seek::kEqual, Key("1"), 0, one), kOk);
    proxy.Arm(Fault::kHoldBefore, statement);
    const bool update = std::string(statement) == kUpdateStatement;
    int status = -1;
    std::thread call([&] {
      status = update ? file_->Update(one, Address("1", "ZEBRA", "mine"), out) : file_->Delete(one);
    });
    const bool struck = proxy.AwaitStruck();
    std::shared_ptr<KeyedFile> other;
    StoredRecord theirs;
    EXPECT_EQ(MakeKeyedFiles()->Open(direct, other), kOk);
    EXPECT_EQ(other->Update(one, Address("1", "ACME", "theirs"), theirs), kOk);
    proxy.Release();
    call.join();
    ASSERT_TRUE(struck);
    EXPECT_EQ(status, kChangedByOther);
    ExpectStoredAs("1", theirs);
    EXPECT_EQ(History("1"), "insert,update tokens 2");
  }
}

// A history listing whose connection is lost between two batches (its
// session ended) or while a batch's answer is on its way (the answer
// dropped) goes on from the last entry it handed out: every entry once, in
// order.
TEST_F(ServerLostAnswer, AHistoryListingThatLosesItsConnectionHandsOutEveryEntryOnce) {
  Fresh();
  {
    // Loaded straight to the server: through the proxy each row would wait
    // for the proxy's round trip.
    std::shared_ptr<KeyedFile> loader;
    ASSERT_EQ(MakeKeyedFiles()->Open(direct, loader), kOk);
    ASSERT_EQ(loader->BeginStreamedBulk(), kOk);
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(loader->BulkInsert(Address(std::to_string(1000 + i), "LOAD")), kOk);
    ASSERT_EQ(loader->CommitBulk(), kOk);
  }
  for (const bool ended : {true, false}) {
    SCOPED_TRACE(ended ? "session ended" : "answer dropped");
    std::vector<std::int64_t> sequences;
    const int st = file_->ReadHistory({}, [&](const HistoryEntry& e) {
      sequences.push_back(e.sequence);
      if (sequences.size() != 1500) return;
      // Midway through the second batch: the third is asked on a connection
      // that is gone, or its answer never comes.
      if (ended) {
        ASSERT_EQ(Terminate(application), "1");
      } else {
        proxy.Arm(Fault::kDropAnswer, "");
      }
    });
    EXPECT_EQ(st, kOk);
    if (!ended) {
      EXPECT_TRUE(proxy.AwaitStruck());
    }
    ASSERT_EQ(sequences.size(), 2502u);
    for (std::size_t i = 1; i < sequences.size(); ++i) ASSERT_LT(sequences[i - 1], sequences[i]) << i;
  }
}

// A load whose COMMIT's answer is dropped after it committed is found
// committed by its token; one whose COMMIT is cut before it reached the
// server is not found and sent again whole. Either way every record is there
// once, and the load's last entry carries its token.
TEST_F(ServerLostAnswer, ALoadWhoseCommitAnswerIsLostIsResolvedAndMadeOnce) {
  for (const Fault fault : {Fault::kDropAnswer, Fault::kCutBefore}) {
    for (const bool streamed : {true, false}) {
      SCOPED_TRACE(std::string(fault == Fault::kDropAnswer ? "answer dropped" : "cut before") +
                   (streamed ? ", streamed" : ", row by row"));
      Fresh();
      ASSERT_EQ(streamed ? file_->BeginStreamedBulk() : file_->BeginBulk(), kOk);
      for (int i = 0; i < 30; ++i) ASSERT_EQ(file_->BulkInsert(Address(std::to_string(1000 + i), "LOAD")), kOk);
      proxy.ArmQuery(fault, "COMMIT");
      EXPECT_EQ(file_->CommitBulk(), kOk);
      EXPECT_TRUE(proxy.AwaitStruck());
      EXPECT_EQ(LoadedCounts(directUri, schema), "records 32 keys 32 entries 32 count 32");
      EXPECT_EQ(History("1029"), "insert tokens 1");
    }
  }
}

// A server of its own, restarted between the change's send and its answer:
// with the change committed before it stopped (found by its token after the
// restart), and with the change still waiting for a lock when it stopped
// (rolled back, so sent again).
class ServerRestartLostAnswer : public ServerLostAnswer {
 protected:
  ServerRestartLostAnswer() : ServerLostAnswer(Server().Dir(), Server().Uri()) {}
  static pgtest::PrivateServer& Server() {
    static pgtest::PrivateServer server;
    return server;
  }
  std::string Value(const std::string& sql) {
    std::string value;
    const std::string error = pgtest::Sql(directUri, sql, &value);
    return error.empty() ? value : error;
  }
  // Waits until `sql` answers `expected` on the server: a state the test
  // can see, not a time.
  bool AwaitValue(const std::string& sql, const std::string& expected) {
    for (int i = 0; i < 3000; ++i) {
      if (Value(sql) == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(ServerRestartLostAnswer, AChangeAcrossARestartIsMadeOnce) {
  for (const bool committed : {true, false}) {
    SCOPED_TRACE(committed ? "committed before the restart" : "waiting for a lock at the restart");
    Fresh();
    StoredRecord one, out;
    ASSERT_EQ(file_->Find(0, Seek::kEqual, Key("1"), 0, one), kOk);
    // The changes prepared first: preparing one waits for the lock as the
    // change itself would.
    StoredRecord two;
    ASSERT_EQ(file_->Find(0, Seek::kEqual, Key("2"), 0, two), kOk);
    ASSERT_EQ(file_->Update(two, Address("2", "BOLT", "prepared"), two), kOk);
    Holder holder(directUri);
    if (!committed) {
      ASSERT_EQ(holder.Run("BEGIN; LOCK TABLE " + schema + ".record IN EXCLUSIVE MODE"), "");
    }
    proxy.Arm(Fault::kHoldAfter, kUpdateStatement);
    int status = -1;
    std::thread call([&] { status = file_->Update(one, Address("1", "ZEBRA", "changed"), out); });
    bool reached = proxy.AwaitStruck();
    if (committed) {
      reached = reached && AwaitValue("SELECT count(*) FROM " + schema + ".change_history WHERE key0 = convert_to('" +
                                          Key("1") + "', 'UTF8')",
                                      "2");
    } else {
      reached = reached && AwaitValue("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" +
                                          application + "' AND wait_event_type = 'Lock'",
                                      "1");
    }
    Server().Stop();
    Server().Start();
    proxy.Release();
    call.join();
    ASSERT_TRUE(reached);
    EXPECT_EQ(status, kOk);
    ExpectStoredAs("1", out);
    EXPECT_EQ(History("1"), "insert,update tokens 2");
  }
}

// A history from before tokens: the first change of a role that owns it
// adds the token (and its unique index); a role that may not add it changes
// the file without one, and a lost answer is then reported (2), as before.
TEST_F(ServerLostAnswer, AHistoryFromBeforeTokensGainsThemWhereTheRoleMay) {
  Fresh();
  const auto sql = [&](const std::string& text) { return pgtest::Sql(directUri, text); };
  const std::string dropTokens = "ALTER TABLE " + schema + ".change_history DROP COLUMN token, DROP COLUMN token_sequence";
  ASSERT_EQ(sql(dropTokens), "");
  // The owner (the superuser here), on a session that has not changed it.
  StoredRecord one, out;
  ASSERT_EQ(file_->Find(0, Seek::kEqual, Key("1"), 0, one), kOk);
  proxy.Arm(Fault::kDropAnswer, kUpdateStatement);
  EXPECT_EQ(file_->Update(one, Address("1", "ZEBRA", "changed"), out), kOk);
  EXPECT_EQ(History("1"), "insert,update tokens 1");
  std::string index;
  EXPECT_EQ(pgtest::Sql(directUri,
                        "SELECT indexdef FROM pg_indexes WHERE schemaname = '" + pgtest::FileOf(direct) +
                            "' AND indexname = 'change_history_token'",
                        &index),
            "");
  EXPECT_NE(index.find("UNIQUE"), std::string::npos) << index;

  // A role that may read and write the tables but not alter them.
  const std::string role = "clerk_" + std::to_string(::getpid());
  ASSERT_EQ(sql(dropTokens), "");
  ASSERT_EQ(sql("CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA " + schema + " TO " + role +
                "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + schema + " TO " + role),
            "");
  std::shared_ptr<KeyedFile> clerk;
  ASSERT_EQ(MakeKeyedFiles()->Open(proxy.Uri("na_test", role) + "&file=" + pgtest::FileOf(direct), clerk), kOk);
  EXPECT_EQ(clerk->Insert(Address("3", "CRANE", "three"), out), kOk);
  proxy.Arm(Fault::kDropAnswer, kInsertStatement);
  EXPECT_EQ(clerk->Insert(Address("4", "DOVE", "four"), out), kIoError);
  EXPECT_TRUE(proxy.AwaitStruck());
  clerk.reset();
  EXPECT_EQ(sql("DROP OWNED BY " + role + "; DROP ROLE " + role), "");
  EXPECT_EQ(History("3"), "insert tokens 0");
  EXPECT_EQ(History("4"), "insert tokens 0");
}

}  // namespace

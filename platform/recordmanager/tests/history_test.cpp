// The change history on both stores: what each change leaves, and that a
// change and its entry exist together or not at all.
#include <ctime>

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/engine.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;
using namespace rmtest;

const ChangeAuthor kAnn{"TESTPROG", "ann", "depot1"};

class HistoryTest : public ::testing::TestWithParam<Store> {
 protected:
  HistoryTest() : names_(GetParam()), file_(names_.New("hist")) {}

  std::vector<HistoryEntry> Entries(const HistoryQuery& query = {}) {
    std::shared_ptr<KeyedFile> file;
    EXPECT_EQ(MakeKeyedFiles()->Open(file_, file), kOk);
    std::vector<HistoryEntry> out;
    if (file) {
      EXPECT_EQ(file->ReadHistory(query, [&](const HistoryEntry& e) { out.push_back(e); }), kOk);
    }
    return out;
  }

  // Runs SQL on the file's own store: the SQLite database, or the server
  // with `%s` standing for the file's schema.
  void Sql(std::string sql) {
    if (GetParam() == Store::kFile) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
      char* error = nullptr;
      const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
      EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(db);
    } else {
      for (std::size_t at; (at = sql.find("%s")) != std::string::npos;)
        sql.replace(at, 2, "\"" + pgtest::FileOf(file_) + "\"");
      EXPECT_EQ(pgtest::Sql(pgtest::Uri(), sql), "");
    }
  }

  // Every entry from now on fails in the store itself, the station's file
  // open. A keyed file's connection runs no trigger, and a file whose
  // schema holds anything of someone else's is not opened: on a file, an
  // index put there once the station has the file open refuses them, its
  // expression failing (abs of the lowest integer) for every entry after
  // the first, the one the file holds when this is called (AllowEntries
  // removes it, so that the file opens again); on a server, the history's
  // sequence has run out.
  void RefuseEntries() {
    if (GetParam() == Store::kFile)
      Sql("CREATE INDEX refuse ON change_history (CASE WHEN sequence > 1 THEN abs(-9223372036854775807 - 1) END)");
    else
      Sql("ALTER SEQUENCE %s.change_history_sequence_seq MINVALUE 0 MAXVALUE 1");
  }
  void AllowEntries() {
    if (GetParam() == Store::kFile) Sql("DROP INDEX refuse");
  }

  Names names_;
  std::string file_;
};

TEST_P(HistoryTest, EachChangeLeavesItsEntryOldestFirst) {
  const std::time_t start = std::time(nullptr);
  MakeAddressFile(file_, {});
  auto manager = MakeRecordManager(kAnn);
  Station s(*manager);
  ASSERT_EQ(s.Open(file_), kOk);
  const std::string a = Address("1001", "ACME", "OLD NAME"), b = Address("1002", "BOB"), a2 = Address("1001", "ACME", "NEW NAME");
  ASSERT_EQ(s.Put(kInsert, a), kOk);
  ASSERT_EQ(s.Put(kInsert, b), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "  1001"), kOk);
  ASSERT_EQ(s.Put(kUpdate, a2), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "  1002"), kOk);
  ASSERT_EQ(s.Call(kDelete), kOk);
  s.Close();

  const std::vector<HistoryEntry> all = Entries();
  ASSERT_EQ(all.size(), 4u);
  struct Expected {
    ChangeKind kind;
    std::string before, after;
  };
  const Expected expected[] = {{ChangeKind::kInsert, "", a},
                               {ChangeKind::kInsert, "", b},
                               {ChangeKind::kUpdate, a, a2},
                               {ChangeKind::kDelete, b, ""}};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].kind, expected[i].kind) << i;
    EXPECT_EQ(all[i].before, expected[i].before) << i;
    EXPECT_EQ(all[i].after, expected[i].after) << i;
    EXPECT_EQ(all[i].program + " " + all[i].login + "@" + all[i].host, "TESTPROG ann@depot1") << i;
    EXPECT_GE(all[i].time, start - 5) << i;  // a server's clock may differ a little
    EXPECT_LE(all[i].time, std::time(nullptr) + 5) << i;
    if (i > 0) {
      EXPECT_GT(all[i].sequence, all[i - 1].sequence);
    }
  }

  // One customer's entries, filed under the key as the record had it.
  const std::vector<HistoryEntry> one = Entries({std::string("  1002"), {}});
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[1].kind, ChangeKind::kDelete);
  EXPECT_TRUE(Entries({std::string("  9999"), {}}).empty());
  EXPECT_TRUE(Entries({std::nullopt, std::time(nullptr) + 3600}).empty());
}

TEST_P(HistoryTest, BulkInsertsLeaveEntriesAndAnAbandonedLoadNone) {
  MakeAddressFile(file_, {});
  std::shared_ptr<KeyedFile> file;
  ASSERT_EQ(MakeKeyedFiles(kAnn)->Open(file_, file), kOk);
  ASSERT_EQ(file->BeginBulk(), kOk);
  ASSERT_EQ(file->BulkInsert(Address("1")), kOk);
  file->AbandonBulk();
  EXPECT_TRUE(Entries().empty());
  ASSERT_EQ(file->BeginBulk(), kOk);
  ASSERT_EQ(file->BulkInsert(Address("1")), kOk);
  ASSERT_EQ(file->BulkInsert(Address("2")), kOk);
  ASSERT_EQ(file->CommitBulk(), kOk);
  EXPECT_EQ(Entries().size(), 2u);
}

// A streamed load (rmutil copy) in pieces the store sends as they fill:
// every record with its entry in the load's order, or, abandoned or failed
// at any record, nothing; the file then works as before.
TEST_P(HistoryTest, AStreamedLoadLeavesEveryEntryOrNothing) {
  MakeAddressFile(file_, {});
  std::shared_ptr<KeyedFile> file;
  ASSERT_EQ(MakeKeyedFiles(kAnn)->Open(file_, file), kOk);
  constexpr int kRecords = 3000;  // more than one piece of rows
  const auto record = [](int i) { return Address(std::to_string(100000 + i), "AB" + std::to_string(i % 7)); };
  ASSERT_EQ(file->BeginStreamedBulk(), kOk);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(file->BulkInsert(record(i)), kOk);
  file->AbandonBulk();
  EXPECT_TRUE(Entries().empty());

  // A duplicate of key 0 late in the load fails it whole, when the store
  // learns of it.
  ASSERT_EQ(file->BeginStreamedBulk(), kOk);
  int status = kOk;
  for (int i = 0; i < kRecords && status == kOk; ++i) status = file->BulkInsert(record(i == kRecords - 1 ? 0 : i));
  if (status == kOk) status = file->CommitBulk();
  else file->AbandonBulk();
  EXPECT_EQ(status, kDuplicateKey);
  std::int64_t count = -1;
  ASSERT_EQ(file->CountRecords(count), kOk);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Entries().empty());

  ASSERT_EQ(file->BeginStreamedBulk(), kOk);
  for (int i = 0; i < kRecords; ++i) ASSERT_EQ(file->BulkInsert(record(i)), kOk) << i;
  ASSERT_EQ(file->CommitBulk(), kOk);
  ASSERT_EQ(file->CountRecords(count), kOk);
  EXPECT_EQ(count, kRecords);
  const std::vector<HistoryEntry> all = Entries();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kRecords));
  for (int i = 0; i < kRecords; ++i) {
    const HistoryEntry& e = all[static_cast<std::size_t>(i)];
    ASSERT_EQ(e.after, record(i)) << i;
    EXPECT_EQ(e.kind, ChangeKind::kInsert);
    EXPECT_EQ(e.before, "");
    EXPECT_EQ(e.program + " " + e.login + "@" + e.host, "TESTPROG ann@depot1");
  }
  // Equal values of key 1 in the order of the load, and the file takes
  // changes as before.
  auto manager = MakeRecordManager(kAnn);
  Station s(*manager);
  ASSERT_EQ(s.Open(file_), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 1, "AB3"), kOk);
  EXPECT_EQ(s.Record(), record(3));
  ASSERT_EQ(s.Call(kGetNext, 1), kOk);
  EXPECT_EQ(s.Record(), record(10));
  EXPECT_EQ(s.Put(kInsert, record(kRecords)), kOk);
  EXPECT_EQ(s.Put(kInsert, record(1)), kDuplicateKey);
}

// A station that cannot write the entry fails the whole call with the
// store's status: the record stays as it was, and no entry exists.
TEST_P(HistoryTest, AFailedEntryLeavesNeitherTheChangeNorTheEntry) {
  const std::string stored = Address("1001", "ACME", "STORED");
  MakeAddressFile(file_, {stored});
  ASSERT_EQ(Entries().size(), 1u);
  struct Case {
    std::int16_t operation;
    std::string record;
  };
  for (const Case& c : {Case{kInsert, Address("1002")}, Case{kUpdate, Address("1001", "ACME", "CHANGED")},
                        Case{kDelete, stored}}) {
    auto manager = MakeRecordManager(kAnn);
    Station s(*manager);
    ASSERT_EQ(s.Open(file_), kOk);
    RefuseEntries();
    ASSERT_EQ(s.Get(kGetEqual, 0, "  1001"), kOk);
    EXPECT_EQ(s.Put(c.operation, c.record), kIoError) << c.operation;
    EXPECT_EQ(s.Get(kGetFirst), kOk);
    EXPECT_EQ(s.Record(), stored) << c.operation;
    EXPECT_EQ(s.Get(kGetNext), kEndOfFile) << c.operation;
    s.Close();
    AllowEntries();
  }
  std::shared_ptr<KeyedFile> file;
  ASSERT_EQ(MakeKeyedFiles(kAnn)->Open(file_, file), kOk);
  RefuseEntries();
  std::int64_t count = 0;
  EXPECT_EQ(file->CountRecords(count), kOk);
  EXPECT_EQ(count, 1);
  // A load fails whole, at the record (a server writes each entry with its
  // record) or at its commit (a file makes a load's entries from its rows).
  ASSERT_EQ(file->BeginBulk(), kOk);
  int status = file->BulkInsert(Address("1003"));
  if (status == kOk) status = file->CommitBulk();
  else file->AbandonBulk();
  EXPECT_EQ(status, kIoError);
  EXPECT_EQ(file->CountRecords(count), kOk);
  EXPECT_EQ(count, 1);
  AllowEntries();
  EXPECT_EQ(Entries().size(), 1u);
}

// A file made before the history: it opens and reads as before, and its
// first write gives it a history (on the server, its first open does).
TEST_P(HistoryTest, AFileWithoutAHistoryGainsOneAndWorksAsBefore) {
  const std::string stored = Address("1001", "ACME", "STORED");
  MakeAddressFile(file_, {stored});
  Sql(GetParam() == Store::kFile ? "DROP TABLE change_history" : "DROP TABLE %s.change_history");
  EXPECT_TRUE(Entries().empty());

  auto manager = MakeRecordManager(kAnn);
  Station s(*manager);
  ASSERT_EQ(s.Open(file_), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "  1001"), kOk);
  EXPECT_EQ(s.Record(), stored);
  ASSERT_EQ(s.Put(kUpdate, Address("1001", "ACME", "CHANGED")), kOk);
  s.Close();
  const std::vector<HistoryEntry> all = Entries();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].before, stored);
  if (GetParam() == Store::kFile) {
    EXPECT_EQ(IntegrityCheck(file_), "ok");
  }
}

TEST_P(HistoryTest, PruningRemovesOnlyOlderEntries) {
  MakeAddressFile(file_, {Address("1"), Address("2")});
  std::shared_ptr<KeyedFile> file;
  ASSERT_EQ(MakeKeyedFiles()->Open(file_, file), kOk);
  std::int64_t removed = -1;
  ASSERT_EQ(file->PruneHistory(std::time(nullptr) - 3600, removed), kOk);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(Entries().size(), 2u);
  ASSERT_EQ(file->PruneHistory(std::time(nullptr) + 3600, removed), kOk);
  EXPECT_EQ(removed, 2);
  EXPECT_TRUE(Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryTest, ::testing::Values(Store::kFile, Store::kServer), StoreName);

}  // namespace

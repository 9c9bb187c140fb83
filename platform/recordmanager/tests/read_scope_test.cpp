// Begin Read and End Read: the reads between them answer exactly what they
// answer outside, changes between them commit on their own, and after the
// End Read nothing of the file is held (on both stores). On a file they cost
// one read transaction however many reads they hold, and a load prepares its
// statements once however many records it brings.
#include <gtest/gtest.h>

#include <random>

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/tally_of.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;
using rmtest::Address;
using rmtest::Station;

// Key 1 with runs of duplicates, inserted out of key-0 order.
std::vector<std::string> Records() {
  const char* abbrevs[] = {"MILLER", "ADAMS", "MILLER", "ZUSE", "ADAMS", "MILLER", "BAKER", "ADAMS", "MILLER"};
  std::vector<std::string> records;
  for (int i = 0; i < 9; ++i) records.push_back(Address(std::to_string((i * 5) % 9 + 1), abbrevs[i]));
  return records;
}

class ReadScope : public ::testing::TestWithParam<rmtest::Store> {
 protected:
  void SetUp() override { rmtest::MakeAddressFile(path, Records()); }
  int Scope(std::int16_t operation) { return s.Call(operation); }

  rmtest::Names names{GetParam()};
  std::string path = names.New("addresses");
  std::unique_ptr<RecordManager> manager = MakeRecordManager();
  Station s{*manager};
};

INSTANTIATE_TEST_SUITE_P(BothStores, ReadScope, ::testing::Values(rmtest::Store::kFile, rmtest::Store::kServer),
                         rmtest::StoreName);

// A walk of the lookup window's kind and more: both directions on both keys,
// turns, jumps, ends of the file, a key change, and changes by this record
// manager in the middle of it. What each call answers, in order.
std::vector<std::string> Script(Station& s, const std::function<void(int)>& between) {
  std::vector<std::string> seen;
  auto get = [&](std::int16_t op, std::int16_t key, const std::string& value = std::string(6, ' ')) {
    const int st = s.Get(op, key, value);
    seen.push_back(std::to_string(op) + ":" + std::to_string(st) + ":" + (st == kOk ? s.CustNo() + s.key : ""));
  };
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    between(round);
    get(kGetGreaterOrEqual, 1, "M     ");
    for (int i = 0; i < 4; ++i) get(kGetNext, 1);
    for (int i = 0; i < 6; ++i) get(kGetPrevious, 1);
    get(kGetNext, 0);
    for (int i = 0; i < 10; ++i) get(random() % 2 ? kGetNext : kGetPrevious, static_cast<std::int16_t>(random() % 2));
    get(kGetLast, 1);
    get(kGetNext, 1);
    get(kGetPrevious, 1);
    get(kGetFirst, 0);
    get(kGetPrevious, 0);
    get(kGetNext, 0);
    get(kGetEqual, 0, "     4");
    get(kGetNext, 0);
  }
  return seen;
}

// The changes made between rounds: a key-1 value moved, a record deleted
// under the walk, a new record, all through this record manager.
void Change(Station& s, int round) {
  switch (round) {
    case 1:
      ASSERT_EQ(s.Get(kGetEqual, 0, "     2"), kOk);
      ASSERT_EQ(s.Put(kUpdate, Address("2", "MILLER", "moved")), kOk);
      break;
    case 2:
      ASSERT_EQ(s.Get(kGetEqual, 0, "     6"), kOk);
      ASSERT_EQ(s.Call(kDelete), kOk);
      break;
    case 3:
      ASSERT_EQ(s.Put(kInsert, Address("11", "MILLER")), kOk);
      break;
    default:
      break;
  }
}

TEST_P(ReadScope, ReadsBetweenBeginAndEndAnswerAsOutside) {
  // The same script on two copies of the file: one call by call, one inside
  // a read scope that the changes interrupt.
  ASSERT_EQ(s.Open(path), kOk);
  const std::vector<std::string> outside = Script(s, [&](int round) { Change(s, round); });

  const std::string second = names.New("second");
  rmtest::MakeAddressFile(second, Records());
  Station t(*manager);
  ASSERT_EQ(t.Open(second), kOk);
  ASSERT_EQ(t.Call(kBeginRead), kOk);
  const std::vector<std::string> inside = Script(t, [&](int round) { Change(t, round); });
  ASSERT_EQ(t.Call(kEndRead), kOk);
  EXPECT_EQ(inside, outside);
}

TEST_P(ReadScope, AChangeInsideCommitsOnItsOwnAndNothingIsHeldAfter) {
  ASSERT_EQ(s.Open(path), kOk);
  auto otherManager = MakeRecordManager();
  Station other(*otherManager);
  ASSERT_EQ(other.Open(path), kOk);

  ASSERT_EQ(Scope(kBeginRead), kOk);
  ASSERT_EQ(s.Get(kGetFirst, 0), kOk);
  ASSERT_EQ(s.Put(kInsert, Address("20", "NEW")), kOk);
  // Another station sees the change before the End Read: it is committed.
  EXPECT_EQ(other.Get(kGetEqual, 0, "    20"), kOk);
  ASSERT_EQ(s.Get(kGetPrevious, 0), kOk);
  ASSERT_EQ(Scope(kEndRead), kOk);

  // Once ended, another station's change goes through at once rather than
  // waiting for a lock (85 after 5 seconds); so it does after an End Read
  // without a Begin Read, which changes nothing.
  EXPECT_EQ(Scope(kEndRead), kOk);
  EXPECT_EQ(other.Put(kInsert, Address("21", "OTHER")), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "    21"), kOk);
  EXPECT_EQ(s.Name(), rmtest::Pad("", 30));
}

// A key's reads (as the lookup window's PgDn) see what another station
// committed before the key was pressed, right after the reads of the key
// before it: nothing read for that key is served to this one.
TEST_P(ReadScope, AKeysReadsSeeAnotherStationsCommitMadeJustBeforeIt) {
  auto other = MakeRecordManager();
  Station t(*other);
  ASSERT_EQ(t.Open(path), kOk);
  ASSERT_EQ(s.Open(path), kOk);
  // One key: the window's first page on key 1, the three ADAMS.
  ASSERT_EQ(Scope(kBeginRead), kOk);
  ASSERT_EQ(s.Get(kGetFirst, 1), kOk);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(s.Get(kGetNext, 1), kOk);
  ASSERT_EQ(s.key, "ADAMS ");
  ASSERT_EQ(Scope(kEndRead), kOk);
  // Between the keys another station adds a record that belongs on the next
  // page, and changes one that is there.
  ASSERT_EQ(t.Put(kInsert, Address("10", "ADAMS")), kOk);
  ASSERT_EQ(t.Get(kGetEqual, 0, "     4"), kOk);
  ASSERT_EQ(t.Put(kUpdate, Address("4", "BAKER", "CHANGED")), kOk);
  // The next key: the next page shows both.
  ASSERT_EQ(Scope(kBeginRead), kOk);
  ASSERT_EQ(s.Get(kGetNext, 1), kOk);
  EXPECT_EQ(s.CustNo(), "    10");
  ASSERT_EQ(s.Get(kGetNext, 1), kOk);
  EXPECT_EQ(s.CustNo(), "     4");
  EXPECT_EQ(s.Name(), rmtest::Pad("CHANGED", 30));
  ASSERT_EQ(Scope(kEndRead), kOk);
}

TEST_P(ReadScope, TheyTakeNoFileAndNeedNoOpenBlock) {
  // The block is only checked for its length, as for every call.
  EXPECT_EQ(Scope(kBeginRead), kOk);
  EXPECT_EQ(Scope(kEndRead), kOk);
  std::int16_t op = kBeginRead, status = -1, length = 0, keyNumber = 0;
  std::string key;
  std::array<char, kPositionBlockSize - 1> shortBlock{};
  manager->Call(op, status, shortBlock, {}, length, key, keyNumber);
  EXPECT_EQ(status, kPositionBlockShort);
}

// ---- What they cost on a file ----------------------------------------------


TEST(ReadScopeCost, OneReadTransactionHoweverManyReadsAndNested) {
  TempDir dir;
  const std::string path = dir.File("a.dat");
  std::vector<std::string> records;
  for (int i = 1; i <= 30; ++i) records.push_back(Address(std::to_string(i), "NAME"));
  rmtest::MakeAddressFile(path, records);
  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  auto readsSince = [&](const StoreTally& before) {
    return TallyOf(*manager).readTransactions - before.readTransactions;
  };

  StoreTally before = TallyOf(*manager);
  ASSERT_EQ(s.Get(kGetFirst, 1), kOk);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(s.Get(kGetNext, 1), kOk);
  EXPECT_EQ(readsSince(before), 10) << "outside a scope, each read is its own transaction";

  before = TallyOf(*manager);
  ASSERT_EQ(s.Call(kBeginRead), kOk);
  ASSERT_EQ(s.Call(kBeginRead), kOk);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(s.Get(kGetNext, 1), kOk);
  ASSERT_EQ(s.Call(kEndRead), kOk);  // the inner one: the reads go on
  for (int i = 0; i < 8; ++i) ASSERT_EQ(s.Get(kGetPrevious, 1), kOk);
  ASSERT_EQ(s.Call(kStat), kOk);
  ASSERT_EQ(s.Get(kGetEqualKeyOnly, 0, "     7"), kOk);
  ASSERT_EQ(s.Call(kEndRead), kOk);
  EXPECT_EQ(readsSince(before), 1);

  // A change inside ends the reads; the next read begins another.
  before = TallyOf(*manager);
  ASSERT_EQ(s.Call(kBeginRead), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     7"), kOk);
  ASSERT_EQ(s.Put(kUpdate, Address("7", "NAME", "changed")), kOk);
  ASSERT_EQ(s.Get(kGetNext, 0), kOk);
  ASSERT_EQ(s.Get(kGetNext, 0), kOk);
  ASSERT_EQ(s.Call(kEndRead), kOk);
  EXPECT_EQ(readsSince(before), 2);
  EXPECT_EQ(TallyOf(*manager).writeTransactions - before.writeTransactions, 1);
}

// Each record of a load is one statement run, its history entry included
// (a file makes a load's entries from its rows in one statement at the
// commit): a second statement a record costs a load of a million records a
// fifth of its time.
TEST(ReadScopeCost, ALoadPreparesItsStatementsOnceAndRunsOnePerRecord) {
  TempDir dir;
  auto load = [&](int records) {
    const std::string path = dir.File("load" + std::to_string(records) + ".dat");
    EXPECT_EQ(CreateKeyedFile(path, AddressFileDefinition()), kOk);
    auto backend = MakeKeyedFiles();
    std::shared_ptr<KeyedFile> file;
    EXPECT_EQ(backend->Open(path, file), kOk);
    const StoreTally before = backend->FileStoreTally();
    EXPECT_EQ(file->BeginBulk(), kOk);
    for (int i = 0; i < records; ++i) EXPECT_EQ(file->BulkInsert(Address(std::to_string(i), "NAME")), kOk);
    EXPECT_EQ(file->CommitBulk(), kOk);
    std::int64_t count = 0;
    EXPECT_EQ(file->CountRecords(count), kOk);
    EXPECT_EQ(count, records);
    const StoreTally after = backend->FileStoreTally();
    return std::pair(after.statementsPrepared - before.statementsPrepared, after.statementsRun - before.statementsRun);
  };
  const auto [fewPrepared, fewRun] = load(3);
  const auto [manyPrepared, manyRun] = load(3000);
  EXPECT_EQ(manyPrepared, fewPrepared);
  EXPECT_LE(fewPrepared, 16) << "the load's own statements (the indexes made after the rows, the cache's size, the "
                                "history's entries) and the file's that it is the first to use (begin, insert, the "
                                "counts, commit)";
  EXPECT_EQ(manyRun - fewRun, 3000 - 3);
}

// A file's statements are prepared when first used, each once per open: an
// open that counts the records (what NA does at its start) prepares only
// what that needs, and using the file afterwards prepares each statement once.
TEST(ReadScopeCost, AnOpenPreparesOnlyWhatItUsesAndEachStatementOnce) {
  TempDir dir;
  const std::string path = dir.File("a.dat");
  ASSERT_EQ(CreateKeyedFile(path, AddressFileDefinition()), kOk);
  auto backend = MakeKeyedFiles();
  const StoreTally before = backend->FileStoreTally();
  std::shared_ptr<KeyedFile> file;
  ASSERT_EQ(backend->Open(path, file), kOk);
  std::int64_t count = 0;
  ASSERT_EQ(file->CountRecords(count), kOk);
  // With every statement of the file prepared at the open, it came to 40.
  EXPECT_LE(backend->FileStoreTally().statementsPrepared - before.statementsPrepared, 12)
      << "the open's transaction, the definition's three reads, the journal's settings, the schema's check, "
         "two statements naming every column, the count";
  file.reset();

  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  // The same calls again prepare nothing more.
  auto session = [&](int first) {
    const std::string a = std::to_string(first), b = std::to_string(first + 1);
    ASSERT_EQ(s.Put(kInsert, Address(a, "NAME")), kOk);
    ASSERT_EQ(s.Put(kInsert, Address(b, "NAME")), kOk);
    ASSERT_EQ(s.Get(kGetEqual, 0, std::string(6 - a.size(), ' ') + a), kOk);
    ASSERT_EQ(s.Put(kUpdate, Address(a, "NAME", "changed")), kOk);
    ASSERT_EQ(s.Get(kGetFirst, 1), kOk);
    ASSERT_EQ(s.Get(kGetNext, 1), kOk);
    ASSERT_EQ(s.Get(kGetEqual, 0, std::string(6 - b.size(), ' ') + b), kOk);
    ASSERT_EQ(s.Put(kDelete, Address(b, "NAME")), kOk);
  };
  session(10);
  const StoreTally afterFirst = TallyOf(*manager);
  session(20);
  EXPECT_EQ(TallyOf(*manager).statementsPrepared, afterFirst.statementsPrepared);
}

}  // namespace

namespace {

// The indexes of a file, by SQLite's own schema, and whether it is sound.
std::string IndexesOf(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string names;
  sqlite3_exec(
      db, "SELECT name FROM sqlite_schema WHERE type = 'index' ORDER BY name",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += std::string(values[0]) + " ";
        return 0;
      },
      &names, nullptr);
  sqlite3_close(db);
  return names + rmtest::IntegrityCheck(path);
}

// A load into an empty file makes some indexes after its rows: the file ends
// with every index whether the load commits or is abandoned, and a duplicate
// key is still refused at the row that brings it.
TEST(LoadIntoAnEmptyFile, EndsWithEveryIndexAndRefusesADuplicateAtItsRow) {
  TempDir dir;
  const std::string path = dir.File("a.dat");
  ASSERT_EQ(CreateKeyedFile(path, AddressFileDefinition()), kOk);
  const std::string all = "change_history_key record_key0 record_key1 ok";
  ASSERT_EQ(IndexesOf(path), all);
  auto backend = MakeKeyedFiles();
  std::shared_ptr<KeyedFile> file;
  ASSERT_EQ(backend->Open(path, file), kOk);

  ASSERT_EQ(file->BeginBulk(), kOk);
  ASSERT_EQ(file->BulkInsert(Address("1", "SAME")), kOk);
  ASSERT_EQ(file->BulkInsert(Address("2", "SAME")), kOk);
  EXPECT_EQ(file->BulkInsert(Address("1", "OTHER")), kDuplicateKey);
  file->AbandonBulk();
  EXPECT_EQ(IndexesOf(path), all);

  ASSERT_EQ(file->BeginBulk(), kOk);
  for (int i = 100; i > 0; --i) ASSERT_EQ(file->BulkInsert(Address(std::to_string(i), i % 2 ? "ODD" : "EVEN")), kOk);
  ASSERT_EQ(file->CommitBulk(), kOk);
  EXPECT_EQ(IndexesOf(path), all);
  // Equal key-1 values in the order of insertion, as a row-by-row load leaves them.
  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 1, "EVEN  "), kOk);
  EXPECT_EQ(s.CustNo(), "   100");
  ASSERT_EQ(s.Get(kGetNext, 1), kOk);
  EXPECT_EQ(s.CustNo(), "    98");
}

}  // namespace

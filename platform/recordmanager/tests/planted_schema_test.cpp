// What whoever could once write an SQLite keyed file may have planted in its
// schema: a station's changes all land with their history entries, nothing
// planted runs in its connection, and the audit names each planted object.
#include <filesystem>
#include <tuple>

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/schema_audit.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;
using namespace rmtest;
using What = SchemaFinding::What;

const ChangeAuthor kAnn{"TESTPROG", "ann", "depot1"};

// SQL run on the file by a connection of the planter's own, with SQLite's
// defaults (triggers and views on); "" when it ran.
std::string Plant(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open";
  }
  char* error = nullptr;
  std::string result;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) result = error ? error : "failed";
  sqlite3_free(error);
  sqlite3_close(db);
  return result;
}

// One integer the planter's connection reads.
std::int64_t Count(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return value;
}

using Found = std::tuple<What, std::string, std::string, std::string>;  // what, type, name, table

std::vector<Found> Audit(const std::string& path) {
  std::vector<SchemaFinding> findings;
  EXPECT_EQ(AuditKeyedFileSchema(path, findings), kOk);
  std::vector<Found> found;
  for (const SchemaFinding& f : findings) found.emplace_back(f.what, f.type, f.name, f.table);
  return found;
}

struct Planted {
  const char* name;
  const char* sql;
  std::vector<Found> found;  // in the order of the file's schema
  // Where the planted objects would have left their mark had they run: a
  // count that stays 0.
  const char* untouched = nullptr;
};

void PrintTo(const Planted& planted, std::ostream* out) { *out << planted.name; }

const std::vector<Planted>& PlantedCases() {
  static const std::vector<Planted> cases = {
      {"TriggerDeletingHistoryEntries",
       "CREATE TRIGGER wipe AFTER INSERT ON change_history BEGIN DELETE FROM change_history; END",
       {{What::kNotOwn, "trigger", "wipe", "change_history"}}},
      {"TriggerUndoingEveryUpdate",
       "CREATE TRIGGER undo AFTER UPDATE ON record BEGIN UPDATE record SET data = OLD.data WHERE id = NEW.id; END",
       {{What::kNotOwn, "trigger", "undo", "record"}}},
      {"TriggerCallingFunctionsIntoATableOfItsOwn",
       "CREATE TABLE stolen (login, after);"
       "CREATE TRIGGER steal AFTER INSERT ON change_history BEGIN "
       "INSERT INTO stolen VALUES (upper(NEW.login), hex(NEW.after)); END",
       {{What::kNotOwn, "table", "stolen", "stolen"}, {What::kNotOwn, "trigger", "steal", "change_history"}},
       "SELECT count(*) FROM stolen"},
      {"TriggerRefusingEveryInsert",
       "CREATE TRIGGER refuse BEFORE INSERT ON record BEGIN SELECT RAISE(ABORT, 'planted'); END",
       {{What::kNotOwn, "trigger", "refuse", "record"}}},
      {"View", "CREATE VIEW everyone AS SELECT data FROM record", {{What::kNotOwn, "view", "everyone", "everyone"}}},
      {"ForeignTable", "CREATE TABLE notes (x); INSERT INTO notes VALUES (1)",
       {{What::kNotOwn, "table", "notes", "notes"}}},
      // On a table of its own, an index touches nothing of the file's.
      {"IndexOnAForeignTable", "CREATE TABLE notes (x); CREATE UNIQUE INDEX notes_x ON notes (x)",
       {{What::kNotOwn, "table", "notes", "notes"}, {What::kNotOwn, "index", "notes_x", "notes"}}},
      {"HistoryIndexDropped", "DROP INDEX change_history_key",
       {{What::kMissing, "index", "change_history_key", "change_history"}}},
      {"Statistics", "ANALYZE", {{What::kNotOwn, "table", "sqlite_stat1", "sqlite_stat1"}}},
  };
  return cases;
}

class PlantedSchemaTest : public ::testing::TestWithParam<Planted> {
 protected:
  TempDir dir_;
};

TEST_P(PlantedSchemaTest, ChangesLandWithTheirEntriesAndTheAuditNamesWhatWasPlanted) {
  const Planted& c = GetParam();
  const std::string path = dir_.File("a.dat");
  const std::string a = Address("1001", "ACME", "OLD NAME"), b = Address("1002", "BOB"), a2 = Address("1001", "ACME", "NEW NAME"),
                    d = Address("1003", "DAN");
  MakeAddressFile(path, {a, b});
  ASSERT_EQ(Plant(path, c.sql), "");

  auto manager = MakeRecordManager(kAnn);
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  EXPECT_EQ(s.Put(kInsert, d), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "  1001"), kOk);
  EXPECT_EQ(s.Put(kUpdate, a2), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "  1002"), kOk);
  EXPECT_EQ(s.Call(kDelete), kOk);
  std::vector<std::string> records;
  for (int st = s.Get(kGetFirst); st == kOk; st = s.Get(kGetNext)) records.push_back(s.Record());
  s.Close();
  EXPECT_EQ(records, (std::vector<std::string>{a2, d}));

  std::unique_ptr<KeyedFileHistory> history;
  ASSERT_EQ(KeyedFileHistory::Open(path, kAnn, history), kOk);
  std::vector<std::tuple<ChangeKind, std::string, std::string, std::string>> entries;
  ASSERT_EQ(history->Read({}, [&](const HistoryEntry& e) { entries.emplace_back(e.kind, e.login, e.before, e.after); }),
            kOk);
  history.reset();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[2], std::make_tuple(ChangeKind::kInsert, std::string("ann"), std::string(), d));
  EXPECT_EQ(entries[3], std::make_tuple(ChangeKind::kUpdate, std::string("ann"), a, a2));
  EXPECT_EQ(entries[4], std::make_tuple(ChangeKind::kDelete, std::string("ann"), b, std::string()));
  if (c.untouched != nullptr) {
    EXPECT_EQ(Count(path, c.untouched), 0);
  }

  EXPECT_EQ(Audit(path), c.found);
  EXPECT_EQ(IntegrityCheck(path), "ok");
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedSchemaTest, ::testing::ValuesIn(PlantedCases()),
                         [](const ::testing::TestParamInfo<Planted>& planted) { return std::string(planted.param.name); });

TEST(PlantedSchema, AFileOfOurOwnAuditsCleanBeforeAndAfterItGainsItsHistory) {
  TempDir dir;
  const std::string path = dir.File("a.dat");
  ASSERT_EQ(CreateKeyedFile(path, AddressFileDefinition()), kOk);
  EXPECT_EQ(Audit(path), std::vector<Found>{});
  MakeAddressFile(dir.File("b.dat"), {Address("1001")});
  EXPECT_EQ(Audit(dir.File("b.dat")), std::vector<Found>{});
}

// One of the file's own tables or indexes defined otherwise, or an index of
// someone else's on one of its tables, acts on the station's own
// statements, whatever the connection turns off: such a file is not a keyed
// file of ours, and stays as it was.
TEST(PlantedSchema, AFileWhoseOwnTablesOrIndexesAreDefinedOtherwiseIsNotOpened) {
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      // An insert whose key 1 another record has would delete that record.
      {"a constraint replacing rows on conflict",
       "CREATE TABLE r2 (id INTEGER PRIMARY KEY, version INTEGER NOT NULL, data BLOB NOT NULL, k0 BLOB NOT NULL, "
       "k1 BLOB NOT NULL, s1 INTEGER NOT NULL, UNIQUE (k1) ON CONFLICT REPLACE);"
       "INSERT INTO r2 SELECT * FROM record; DROP TABLE record; ALTER TABLE r2 RENAME TO record;"
       "CREATE UNIQUE INDEX record_key0 ON record (k0); CREATE INDEX record_key1 ON record (k1, s1)"},
      // Key 0 unique only for some records.
      {"a unique key's index made partial",
       "DROP INDEX record_key0; CREATE UNIQUE INDEX record_key0 ON record (k0) WHERE id < 2"},
      {"a key compared without case", "DROP INDEX record_key1; CREATE INDEX record_key1 ON record (k1 COLLATE NOCASE, s1)"},
      {"a generated column", "ALTER TABLE change_history ADD COLUMN shout GENERATED ALWAYS AS (upper(login)) VIRTUAL"},
      {"a table made again, however like the original",
       "CREATE TABLE k2 (key_number INTEGER PRIMARY KEY, key_offset INTEGER NOT NULL, key_length INTEGER NOT NULL, "
       "duplicates INTEGER NOT NULL CHECK (duplicates IN (0, 1)));"
       "INSERT INTO k2 SELECT * FROM keyed_file_key; DROP TABLE keyed_file_key; ALTER TABLE k2 RENAME TO keyed_file_key"},
      // Never read through: views are off.
      {"a view standing in for a table",
       "ALTER TABLE keyed_file_key RENAME TO hidden; CREATE VIEW keyed_file_key AS SELECT * FROM hidden"},
      // Key 1 admits duplicates: the insert of a second ACME would fail.
      {"an extra unique index",
       "DELETE FROM record WHERE id > (SELECT min(id) FROM record); CREATE UNIQUE INDEX k1_once ON record (k1)"},
      // Fails every insert from now on.
      {"an index on an expression that fails",
       "CREATE INDEX by_shape ON record ((CASE WHEN id > 2 THEN json(data) END))"},
      {"a partial index", "CREATE INDEX some_keys ON record (k0) WHERE id > 1"},
      {"an index on the history", "CREATE INDEX by_login ON change_history (login)"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("a.dat");
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
    MakeAddressFile(path, {Address("1001", "ACME"), Address("1002", "ACME")});
    ASSERT_EQ(Plant(path, c.sql), "");
    const std::string before = ReadBytes(path);
    auto manager = MakeRecordManager(kAnn);
    Station s(*manager);
    EXPECT_EQ(s.Open(path), kNotKeyedFile);
    std::vector<SchemaFinding> findings;
    EXPECT_EQ(AuditKeyedFileSchema(path, findings), kNotKeyedFile);
    EXPECT_EQ(ReadBytes(path), before);
  }
}

}  // namespace

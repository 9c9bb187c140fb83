#include "platform/recordmanager/sqlite/sqlite_statements.h"

#include "platform/recordmanager/sqlite/sqlite_schema.h"

namespace rm::sqlite {

sql::Statement SeekSql(const FileDefinition& definition, int key, Seek how) {
  return sql::SeekStatement(sql::kSqliteDialect, "record", definition, key, how);
}

sql::Statement WalkSql(const FileDefinition& definition, int key, Seek how) {
  return sql::SeekStatement(sql::kSqliteDialect, "record", definition, key, how, sql::Shape::kWalk);
}

sql::Statement ExistsSql(int key) { return sql::ExistsStatement(sql::kSqliteDialect, "record", key); }

// The id is also the insertion sequence of every duplicates key.
sql::Statement InsertSql(const FileDefinition& definition) {
  sql::StatementWriter w(sql::kSqliteDialect);
  const std::string id = w.Place(sql::Value::kId);
  std::string values = id + ", 1, " + w.Place(sql::Value::kData);
  for (std::size_t i = 0; i < definition.keys.size(); ++i) {
    values += ", " + w.Place(sql::Value::kKeyOf, static_cast<int>(i));
    if (definition.keys[i].duplicates) values += ", " + id;
  }
  return w.Done("INSERT INTO record (" + sql::InsertColumns(definition) + ") VALUES (" + values + ")");
}

// Only when id, version and bytes are still those read.
sql::Statement UpdateSql(const FileDefinition& definition) {
  sql::StatementWriter w(sql::kSqliteDialect);
  const int keys = static_cast<int>(definition.keys.size());
  std::string set = "version = version + 1, data = " + w.Place(sql::Value::kData);
  for (int n = 0; n < keys; ++n) set += ", " + sql::KeyColumn(n) + " = " + w.Place(sql::Value::kKeyOf, n);
  for (int n = 0; n < keys; ++n)
    if (definition.keys[static_cast<std::size_t>(n)].duplicates)
      set += ", " + sql::OrderColumn(n) + " = " + w.Place(sql::Value::kOrderOf, n);
  std::string text = "UPDATE record SET " + set + " WHERE id = " + w.Place(sql::Value::kId);
  text += " AND version = " + w.Place(sql::Value::kVersion);
  text += " AND data = " + w.Place(sql::Value::kDataAsRead);
  return w.Done(std::move(text));
}

sql::Statement DeleteSql() {
  sql::StatementWriter w(sql::kSqliteDialect);
  std::string text = "DELETE FROM record WHERE id = " + w.Place(sql::Value::kId);
  text += " AND version = " + w.Place(sql::Value::kVersion);
  text += " AND data = " + w.Place(sql::Value::kDataAsRead);
  return w.Done(std::move(text));
}

namespace {

sql::Statement CountBulkSql() {
  sql::StatementWriter w(sql::kSqliteDialect);
  std::string text = "UPDATE keyed_file SET record_count = record_count + " + w.Place(sql::Value::kCount);
  text += ", last_sequence = " + w.Place(sql::Value::kLastSequence);
  return w.Done(std::move(text));
}

}  // namespace

namespace {

constexpr const char* kBegin = "BEGIN IMMEDIATE";
constexpr const char* kBeginRead = "BEGIN";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";
constexpr const char* kCount = "SELECT record_count FROM keyed_file";
constexpr const char* kLastSequence = "SELECT last_sequence FROM keyed_file";
constexpr const char* kCountInsert =
    "UPDATE keyed_file SET record_count = record_count + 1, last_sequence = last_sequence + 1 "
    "RETURNING last_sequence";
constexpr const char* kTakeSequence =
    "UPDATE keyed_file SET last_sequence = last_sequence + 1 RETURNING last_sequence";
constexpr const char* kCountDelete = "UPDATE keyed_file SET record_count = record_count - 1";

constexpr std::array<const char*, kSeekKinds> kSeekNames = {"first", "last", "equal", "greater or equal",
                                                            "after", "before"};

}  // namespace

std::vector<std::pair<std::string, std::string>> AllStatementSql(const FileDefinition& definition) {
  std::vector<std::pair<std::string, std::string>> all;
  for (std::size_t i = 0; i < definition.keys.size(); ++i) {
    const int n = static_cast<int>(i);
    const std::string key = "key " + std::to_string(n) + " ";
    for (int s = 0; s < kSeekKinds; ++s)
      all.emplace_back(key + kSeekNames[static_cast<std::size_t>(s)],
                       SeekSql(definition, n, static_cast<Seek>(s)).text);
    all.emplace_back(key + "exists", ExistsSql(n).text);
    all.emplace_back(key + "walk after", WalkSql(definition, n, Seek::kAfter).text);
    all.emplace_back(key + "walk before", WalkSql(definition, n, Seek::kBefore).text);
  }
  all.emplace_back("insert", InsertSql(definition).text);
  all.emplace_back("update", UpdateSql(definition).text);
  all.emplace_back("delete", DeleteSql().text);
  all.emplace_back("count", kCount);
  all.emplace_back("last sequence", kLastSequence);
  all.emplace_back("count insert", kCountInsert);
  all.emplace_back("take sequence", kTakeSequence);
  all.emplace_back("count delete", kCountDelete);
  all.emplace_back("count bulk", CountBulkSql().text);
  return all;
}

namespace {

struct BindTo {
  sqlite3_stmt* stmt;
  sqlite3_destructor_type lifetime;
  void Bytes(int number, std::string_view bytes) {
    // Keys are bound as BLOBs, never as text: SQLite orders every text before
    // every BLOB, and only BLOBs compare as unsigned bytes.
    sqlite3_bind_blob(stmt, number, bytes.data(), static_cast<int>(bytes.size()), lifetime);
  }
  void Text(int number, std::string_view text) {
    sqlite3_bind_text(stmt, number, text.data(), static_cast<int>(text.size()), lifetime);
  }
  void Int64(int number, std::int64_t value) { sqlite3_bind_int64(stmt, number, value); }
  void Flag(int number, bool value) { sqlite3_bind_int(stmt, number, value ? 1 : 0); }
};

}  // namespace

sqlite3_stmt* LazyStatement::Bind(const sql::Values& values, bool copy) noexcept {
  BindTo sink{get(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC};
  if (sink.stmt != nullptr) sql::BindValues(parameters_, values, sink);
  return sink.stmt;
}

int FileStatements::Prepare(sqlite3* db, const FileDefinition& definition) {
  keys.clear();
  keys.resize(definition.keys.size());
  int column = sql::kDataColumn + 1;
  for (std::size_t i = 0; i < definition.keys.size(); ++i) {
    const int n = static_cast<int>(i);
    KeyStatements& k = keys[i];
    for (int s = 0; s < kSeekKinds; ++s)
      k.seek[static_cast<std::size_t>(s)].Set(db, SeekSql(definition, n, static_cast<Seek>(s)));
    k.walk[0].Set(db, WalkSql(definition, n, Seek::kAfter));
    k.walk[1].Set(db, WalkSql(definition, n, Seek::kBefore));
    k.exists.Set(db, ExistsSql(n));
    if (definition.keys[i].duplicates) k.orderColumn = column++;
  }
  begin.Set(db, kBegin);
  commit.Set(db, kCommit);
  rollback.Set(db, kRollback);
  beginRead.Set(db, kBeginRead);
  count.Set(db, kCount);
  lastSequence.Set(db, kLastSequence);
  countInsert.Set(db, kCountInsert);
  takeSequence.Set(db, kTakeSequence);
  countDelete.Set(db, kCountDelete);
  countBulk.Set(db, CountBulkSql());
  insert.Set(db, InsertSql(definition));
  update.Set(db, UpdateSql(definition));
  remove.Set(db, DeleteSql());
  // Every column the statements name, in one statement prepared and never
  // run: a file whose tables lack one is not ours, and says so at its open
  // rather than at its first change.
  Statement check;
  return check.Prepare(db, "SELECT " + sql::InsertColumns(definition) +
                               ", record_count, last_sequence FROM record, keyed_file WHERE 0");
}

}  // namespace rm::sqlite

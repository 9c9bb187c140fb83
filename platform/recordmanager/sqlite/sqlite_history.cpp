/*
 * Writes, reads and prunes the change-history table of a keyed file's SQLite database.
 * HistoryWriter makes the table only inside the first write transaction that needs it. It tracks
 * whether the table exists through tableKnown_ (found at the open or committed) and tableWritten_
 * (made in the current transaction). It prepares its three entry inserts only at that first write.
 * A load instead adds its entries in one statement, and may first drop an empty history's index so
 * that the index is built once afterwards. Reading and pruning first look the table up in
 * sqlite_schema, so a file without one lists nothing and prunes nothing.
 */
#include "platform/recordmanager/sqlite/sqlite_history.h"

#include <ctime>
#include <string>
#include <vector>

#include "platform/recordmanager/history_reading.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/sqlite/sqlite_statements.h"
#include "platform/recordmanager/sqlite/sqlite_status.h"

namespace rm::sqlite {
namespace {

// Ordered as the slots of inserts_: Write maps insert, update and delete to 0, 1 and 2, and the
// preparing loop pairs slot i with kKinds[i].
constexpr ChangeKind kKinds[] = {ChangeKind::kInsert, ChangeKind::kUpdate, ChangeKind::kDelete};

// The entry of a change of `kind`: filed under the key-0 value given, the
// record before it as read and after it as written, NULL where there is none.
sql::Statement EntrySql(ChangeKind kind) {
  sql::StatementWriter w(sql::kSqliteDialect);
  const std::string key0 = w.Place(sql::Value::kHistoryKey);
  const std::string none = sql::kSqliteDialect.nullBytes;
  // An insert has no record before it and a delete none after it, so that column takes the
  // dialect's NULL text instead of a placeholder; an update places both.
  const std::string before = kind == ChangeKind::kInsert ? none : w.Place(sql::Value::kDataAsRead);
  const std::string after = kind == ChangeKind::kDelete ? none : w.Place(sql::Value::kData);
  std::string text = sql::HistoryInsertSql(w, sql::kSqliteDialect, "", kind, key0, before, after);
  return w.Done(std::move(text));
}

std::string Column(sqlite3_stmt* stmt, int column) {
  // The blob is fetched before its size, the order SQLite asks for; a NULL column and a
  // zero-length blob both give a null pointer, and so an empty string.
  const void* bytes = sqlite3_column_blob(stmt, column);
  const int size = sqlite3_column_bytes(stmt, column);
  return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

// Whether the file has a history table; a record manager status.
int HasHistory(const Database& db, bool& has) {
  Statement stmt;
  if (int rc = stmt.Prepare(db, std::string("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = '") +
                                    sql::kHistoryTable + "'");
      rc != SQLITE_OK)
    return StatusFromResult(rc);
  StepScope scope(stmt.get());
  const int rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return StatusFromResult(rc);
  // A row means the table exists; SQLITE_DONE without a row means it does not, which is no error.
  has = rc == SQLITE_ROW;
  return kOk;
}

}  // namespace

sql::Statement HistorySelectSql(bool oneKey, int recordLength) {
  return sql::HistoryBatchStatement(sql::kSqliteDialect, "", oneKey, recordLength);
}

int CreateHistorySchema(const Database& db) noexcept {
  const int rc = Execute(db, sql::CreateHistoryTableSql(sql::kSqliteDialect, "").c_str());
  // The index is made only once the table was; the SQLite code of the first failure is returned as
  // it is.
  return rc == SQLITE_OK ? Execute(db, sql::CreateHistoryIndexSql("").c_str()) : rc;
}

int HistoryWriter::DeferIndex(const Database& db, bool& deferred) {
  deferred = false;
  // A table not yet in the file is made later together with its index, so there is nothing to
  // defer.
  if (!tableKnown_) return kOk;
  Statement any;
  if (int rc = any.Prepare(db, std::string("SELECT 1 FROM ") + sql::kHistoryTable + " LIMIT 1"); rc != SQLITE_OK)
    return StatusFromResult(rc);
  {
    StepScope scope(any.get());
    const int rc = sqlite3_step(any.get());
    // A history with entries keeps its index; only an empty one is dropped, to be rebuilt from the
    // load's entries.
    if (rc == SQLITE_ROW) return kOk;
    if (rc != SQLITE_DONE) return StatusFromResult(rc);
  }
  if (int rc = Execute(db, (std::string("DROP INDEX ") + sql::kHistoryIndex).c_str()); rc != SQLITE_OK)
    return StatusFromResult(rc);
  deferred = true;
  return kOk;
}

int HistoryWriter::MakeIndex(const Database& db) {
  const int rc = Execute(db, sql::CreateHistoryIndexSql("").c_str());
  return rc == SQLITE_OK ? kOk : StatusFromResult(rc);
}

int HistoryWriter::MakeTableIfMissing(const Database& db) {
  // Made once per transaction at most, and never again once committed.
  if (!tableKnown_ && !tableWritten_) {
    if (int rc = CreateHistorySchema(db); rc != SQLITE_OK) return StatusFromResult(rc);
    tableWritten_ = true;
  }
  return kOk;
}

int HistoryWriter::Write(const Database& db, ChangeKind kind, std::string_view key0, std::string_view before,
                         std::string_view after) {
  if (int st = MakeTableIfMissing(db); st != kOk) return st;
  if (!prepared_) {
    // All three are set together at the first write, so a file only read never prepares any of
    // them.
    for (std::size_t i = 0; i < inserts_.size(); ++i) inserts_[i].Set(db, EntrySql(kKinds[i]));
    prepared_ = true;
  }
  // For example, kUpdate picks slot 1, the statement EntrySql(kKinds[1]) made.
  LazyStatement& insert = inserts_[kind == ChangeKind::kInsert ? 0 : kind == ChangeKind::kUpdate ? 1 : 2];
  if (insert.get() == nullptr) {
    // Tried again at the next write, which may find a table it fits.
    const int rc = insert.Result();
    insert.Set(db, EntrySql(kind));
    return StatusFromResult(rc);
  }
  FillInLogin(author_);
  sql::Values values;
  values.historyKey = key0;
  values.dataAsRead = before;
  values.data = after;
  values.author = &author_;
  const int rc = RunToEnd(insert.Bind(values));
  return rc == SQLITE_OK ? kOk : StatusFromResult(rc);
}

int HistoryWriter::WriteLoaded(const Database& db, std::int64_t fromId, std::int64_t toId) {
  if (int st = MakeTableIfMissing(db); st != kOk) return st;
  // Run once a load, so prepared for the load alone.
  LazyStatement insert;
  insert.Set(db, sql::LoadHistoryStatement(sql::kSqliteDialect, ""));
  if (int rc = insert.PrepareNow(); rc != SQLITE_OK) return StatusFromResult(rc);
  FillInLogin(author_);
  sql::Values values;
  values.author = &author_;
  values.fromId = fromId;
  values.toId = toId;
  const int rc = RunToEnd(insert.Bind(values));
  return rc == SQLITE_OK ? kOk : StatusFromResult(rc);
}

int ReadHistory(const Database& db, int recordLength, const HistoryQuery& query,
                const std::function<void(const HistoryEntry&)>& each) {
  bool has = false;
  // Without the table, has stays false and st is kOk, so the listing succeeds with no entries.
  if (int st = HasHistory(db, has); st != kOk || !has) return st;
  LazyStatement stmt;
  stmt.Set(db, HistorySelectSql(query.key.has_value(), recordLength));
  if (int rc = stmt.PrepareNow(); rc != SQLITE_OK) return StatusFromResult(rc);
  sql::Values values;
  values.since = query.since;
  if (query.key) values.historyKey = *query.key;
  // Called for each batch by ReadHistoryInBatches: it binds the sequence to start after and the
  // batch size, then appends each row to batch. It stops at the first row that EntryFromRow
  // rejects, or at a step error.
  const auto fetch = [&](std::int64_t after, int rows, std::vector<HistoryEntry>& batch) -> int {
    values.afterSequence = after;
    values.rows = rows;
    sqlite3_stmt* select = stmt.Bind(values);
    StepScope scope(select);
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
      const auto integer = [&](int c) -> std::int64_t { return sqlite3_column_int64(select, c); };
      const auto bytes = [&](int c) { return Column(select, c); };
      if (int st = EntryFromRow(integer, bytes, recordLength, batch.emplace_back()); st != kOk) return st;
    }
    return rc == SQLITE_DONE ? kOk : StatusFromResult(rc);
  };
  return ReadHistoryInBatches(query, fetch, each);
}

int PruneHistory(const Database& db, std::int64_t before, std::int64_t& removed) {
  removed = 0;
  bool has = false;
  if (int st = HasHistory(db, has); st != kOk || !has) return st;
  LazyStatement prune;
  prune.Set(db, sql::PruneHistoryStatement(sql::kSqliteDialect, ""));
  if (int rc = prune.PrepareNow(); rc != SQLITE_OK) return StatusFromResult(rc);
  if (int rc = RunToEnd(prune.Bind({.time = before})); rc != SQLITE_OK) return StatusFromResult(rc);
  // Counts the rows the prune statement changed, read right after it ran on this connection.
  removed = sqlite3_changes64(db.get());
  return kOk;
}

}  // namespace rm::sqlite

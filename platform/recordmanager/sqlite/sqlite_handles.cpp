#include "platform/recordmanager/sqlite/sqlite_handles.h"

#include <utility>

namespace rm::sqlite {
namespace {

// Whoever could once write a keyed file may have put things into its schema
// that would run inside every station's connection with the station's
// rights: a trigger that deletes the history entry each change writes, a
// view standing in for a table, an index or a default calling a function.
// trusted_schema off only narrows the functions the schema may call to those
// SQLite marks harmless; a trigger that deletes rows calls none. A keyed
// file's own schema (keyed_file_sql.h) is tables and indexes only, with no
// trigger or view of its own, so triggers and views are turned off
// altogether and one planted in the file never runs; foreign key actions
// stay off as they are by default. Defensive mode refuses the statements
// that could corrupt the file on purpose (writable_schema, a journal turned
// off). All of it before anything is read.
int HoldSchemaUntrusted(sqlite3* db) noexcept {
  static constexpr int kSettings[][2] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
      {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
      {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
      {SQLITE_DBCONFIG_ENABLE_FKEY, 0},
  };
  for (const auto& [option, value] : kSettings) {
    int now = -1;
    if (int rc = sqlite3_db_config(db, option, value, &now); rc != SQLITE_OK) return rc;
    // A build of SQLite that cannot honour a setting is not to be trusted with the file.
    if (now != value) return SQLITE_MISUSE;
  }
  return SQLITE_OK;
}

}  // namespace

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
    tally_ = std::exchange(other.tally_, nullptr);
  }
  return *this;
}

int Database::Open(const std::string& path, int flags, StoreTally* tally) noexcept {
  // Each connection's page cache would otherwise start with room for 20
  // pages, made and linked up front: 88 KiB touched before the first page is
  // read, where opening a keyed file reads three. Pages are then taken one at
  // a time as they are read. Only possible before SQLite has started; later
  // the call is refused and nothing changes.
  //
  // SQLite's library as Debian builds it has no lookaside: every value a
  // statement builds (a record's row, a cursor) is a malloc, and with its
  // memory statistics on each takes a process-wide lock to be counted. No
  // one here reads those statistics; off, a load of records runs 4% fewer
  // instructions.
  static const bool kStarted = [] {
    const bool noBulk = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK && noBulk;
  }();
  (void)kStarted;
  Close();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);  // a handle comes back even on failure
    return rc;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMostValueBytes);
  if (int config = HoldSchemaUntrusted(db); config != SQLITE_OK) {
    sqlite3_close_v2(db);
    return config;
  }
  db_ = db;
  tally_ = tally;
  return SQLITE_OK;
}

void Database::Close() noexcept {
  if (db_ != nullptr) sqlite3_close_v2(std::exchange(db_, nullptr));
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

int Statement::Prepare(const Database& db, std::string_view sql) noexcept {
  sqlite3_finalize(std::exchange(stmt_, nullptr));
  db.Count(&StoreTally::statementsPrepared);
  return sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                            nullptr);
}

int RunToEnd(sqlite3_stmt* stmt) noexcept {
  StepScope scope(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Execute(const Database& db, const char* sql) noexcept {
  db.Count(&StoreTally::statementsPrepared);
  return sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
}

WriteTransaction::WriteTransaction(const Database& db, sqlite3_stmt* begin, sqlite3_stmt* commit,
                                   sqlite3_stmt* rollback) noexcept
    : db_(db.get()), commit_(commit), rollback_(rollback) {
  db.Count(&StoreTally::writeTransactions);
  result_ = RunToEnd(begin);
}

int WriteTransaction::Commit() noexcept {
  const int rc = RunToEnd(commit_);
  if (rc == SQLITE_OK) open_ = false;
  return rc;
}

void WriteTransaction::Abandon() noexcept {
  if (!open_) return;
  open_ = false;
  if (result_ == SQLITE_OK && !sqlite3_get_autocommit(db_)) RunToEnd(rollback_);
}

}  // namespace rm::sqlite

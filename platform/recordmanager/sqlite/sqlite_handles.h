// Owners of SQLite's handles, so that no path leaks a connection or a
// statement, and scopes that put a statement or a transaction back in order.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace rm::sqlite {

class Database {
 public:
  Database() = default;
  explicit Database(sqlite3* db) noexcept : db_(db) {}
  Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() noexcept { Close(); }

  // Opens `path` with `flags`, the file's schema held untrusted: nothing
  // planted in it (a trigger, a view, a function call) runs in this
  // connection. On failure the result code, and no handle.
  int Open(const std::string& path, int flags) noexcept;
  sqlite3* get() const noexcept { return db_; }
  void Close() noexcept;

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() noexcept { sqlite3_finalize(stmt_); }

  // Prepares `sql` to be run many times; on failure the result code.
  int Prepare(sqlite3* db, std::string_view sql) noexcept;
  sqlite3_stmt* get() const noexcept { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope ends, whatever happened: a statement left
// stepped would hold a read transaction open and keep every other station's
// commit waiting.
class StepScope {
 public:
  explicit StepScope(sqlite3_stmt* stmt) noexcept : stmt_(stmt) {}
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;
  ~StepScope() noexcept { sqlite3_reset(stmt_); }

 private:
  sqlite3_stmt* stmt_;
};

// Runs a prepared statement with no result rows to its end and resets it.
int RunToEnd(sqlite3_stmt* stmt) noexcept;

// Runs one or more statements without parameters (schema, pragmas).
int Execute(sqlite3* db, const char* sql) noexcept;

// A write transaction that rolls back unless committed. SQLite may already
// have rolled back on its own after an I/O error or a full disk; the rollback
// then is skipped.
class WriteTransaction {
 public:
  WriteTransaction(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* commit, sqlite3_stmt* rollback) noexcept;
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  ~WriteTransaction() noexcept { Abandon(); }

  // SQLITE_OK when the transaction began.
  int Began() const noexcept { return result_; }
  int Commit() noexcept;
  void Abandon() noexcept;

 private:
  sqlite3* db_;
  sqlite3_stmt* commit_;
  sqlite3_stmt* rollback_;
  int result_;
  bool open_ = true;
};

}  // namespace rm::sqlite

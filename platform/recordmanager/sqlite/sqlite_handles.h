// Owners of SQLite's handles, so that no path leaks a connection or a
// statement, and scopes that put a statement or a transaction back in order.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/recordmanager/store_tally.h"

namespace rm::sqlite {

// The longest value or row a connection reads or writes: a value of a keyed
// file is at most a record (kMaxRecordLength) and a row a record and its
// keys, some 40 KB. A longer one, which only a hand could have written into
// the file, is refused as SQLITE_TOOBIG rather than taken into memory whole.
inline constexpr int kMostValueBytes = 1 << 20;

// A connection, with the tally of the store it works for. SQLite keeps no
// data of ours on a connection, so statements are prepared and transactions
// begun through this rather than the bare handle, and this counts them.
class Database {
 public:
  Database() = default;
  Database(Database&& other) noexcept
      : db_(std::exchange(other.db_, nullptr)), tally_(std::exchange(other.tally_, nullptr)) {}
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() noexcept { Close(); }

  // Opens `path` with `flags`, the file's schema held untrusted: nothing
  // planted in it (a trigger, a view, a function call) runs in this
  // connection. What is asked of SQLite through it is counted in `tally`
  // (which outlives the connection) when one is given; no value or row
  // longer than kMostValueBytes is read. On failure the result
  // code, and no handle.
  int Open(const std::string& path, int flags, StoreTally* tally = nullptr) noexcept;
  sqlite3* get() const noexcept { return db_; }
  void Close() noexcept;
  // One more of `what` in the store's tally, if it keeps one.
  void Count(long StoreTally::*what) const noexcept {
    if (tally_ != nullptr) ++(tally_->*what);
  }

 private:
  sqlite3* db_ = nullptr;
  StoreTally* tally_ = nullptr;
};

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() noexcept { sqlite3_finalize(stmt_); }

  // Prepares `sql` on `db` to be run many times; on failure the result code.
  int Prepare(const Database& db, std::string_view sql) noexcept;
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
int Execute(const Database& db, const char* sql) noexcept;

// A write transaction that rolls back unless committed. SQLite may already
// have rolled back on its own after an I/O error or a full disk; the rollback
// then is skipped.
class WriteTransaction {
 public:
  WriteTransaction(const Database& db, sqlite3_stmt* begin, sqlite3_stmt* commit, sqlite3_stmt* rollback) noexcept;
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

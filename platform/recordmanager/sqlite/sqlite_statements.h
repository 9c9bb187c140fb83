// The SQL of a keyed file, each statement prepared at most once per open
// file, when it is first used. Every seek names the
// key's whole index (value and insertion sequence) so that SQLite seeks
// straight to the place and never walks over earlier duplicates; the query
// plans are checked by the tests.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"

namespace rm::sqlite {

inline constexpr int kSeekKinds = 6;

// A statement prepared when it is first used: a station that only counts
// the records of the file it opens pays for no other (a prepare costs more
// than a read of a small file).
class LazyStatement {
 public:
  void Set(const Database& db, std::string sql) { Set(db, sql::Statement{std::move(sql), {}}); }
  void Set(const Database& db, sql::Statement statement) {
    db_ = &db;
    sql_ = std::move(statement.text);
    parameters_ = std::move(statement.parameters);
    stmt_ = Statement();
    tried_ = false;
    result_ = SQLITE_OK;
  }
  // The prepared statement; null when it could not be prepared, which
  // SQLite answers with SQLITE_MISUSE wherever it is used.
  sqlite3_stmt* get() noexcept {
    if (!tried_) PrepareNow();
    return stmt_.get();
  }
  // Prepares it now; the SQLite result code.
  int PrepareNow() noexcept {
    tried_ = true;
    return result_ = stmt_.Prepare(*db_, sql_);
  }
  // The result code of its preparation.
  int Result() const noexcept { return result_; }
  // The statement with each of its parameters bound to its value in
  // `values` (blobs and text bound in place, or copied when `copy`).
  sqlite3_stmt* Bind(const sql::Values& values, bool copy = false) noexcept;

 private:
  const Database* db_ = nullptr;
  std::string sql_;
  std::vector<sql::Parameter> parameters_;
  Statement stmt_;
  bool tried_ = false;
  int result_ = SQLITE_OK;
};

struct KeyStatements {
  std::array<LazyStatement, kSeekKinds> seek;  // by Seek
  std::array<LazyStatement, 2> walk;           // after, before
  LazyStatement exists;
  int orderColumn = -1;  // column of s<n> in a record query; -1 for a unique key
};

struct FileStatements {
  std::vector<KeyStatements> keys;
  LazyStatement begin, commit, rollback;
  LazyStatement beginRead;  // a deferred transaction: it takes no lock until the first read
  LazyStatement count;                   // record_count
  LazyStatement lastSequence;            // last_sequence
  LazyStatement countInsert;             // one record more, a new sequence returned
  LazyStatement takeSequence;            // a new sequence returned
  LazyStatement countDelete;             // one record less
  LazyStatement countBulk;               // kCount records more, last_sequence := kLastSequence
  LazyStatement insert, update, remove;  // the record itself

  // Sets every statement's SQL, and prepares the two that between them name
  // every column any statement uses (the record's update, the count's
  // update), so that a file without one is refused at its open as before;
  // the first failing SQLite result code, or SQLITE_OK.
  int Prepare(const Database& db, const FileDefinition& definition);
};

}  // namespace rm::sqlite

// The change history inside a keyed file's SQLite database: the table and
// index of keyed_file_sql.h. Files made before the history have no such
// table; it is made by the first write, inside that write's transaction, so
// that such a file opens and reads as before and gains its history with its
// first change.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/recordmanager/change_history.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"
#include "platform/recordmanager/sqlite/sqlite_statements.h"

namespace rm::sqlite {

// Creates the table and its index where they are missing; an SQLite result code.
int CreateHistorySchema(const Database& db) noexcept;

// Writes the entries of one connection's changes, signed with its author.
class HistoryWriter {
 public:
  explicit HistoryWriter(ChangeAuthor author) : author_(std::move(author)) {}

  // At the open: whether the file has the table already, as the open's read
  // of the schema found it. The insert is prepared at the first write, not
  // here: a file opened to be read (as at every start of the program) pays
  // for no statement it does not run, and a table this insert does not fit
  // is the first write's failure, not the open's, so the file still reads.
  void Opened(bool tableThere) noexcept { tableKnown_ = tableThere; }
  // At the start of each write transaction: a table made by an earlier one
  // that rolled back is gone again.
  void Begin() noexcept { tableWritten_ = false; }
  // Inside the change's write transaction: one entry, the table made first
  // when the file has none yet. A record manager status.
  int Write(const Database& db, ChangeKind kind, std::string_view key0, std::string_view before,
            std::string_view after);
  // Inside a load's transaction, once its records are in: the entries of
  // the records with ids in (fromId, toId], in one statement. A record
  // manager status.
  int WriteLoaded(const Database& db, std::int64_t fromId, std::int64_t toId);
  // After a commit: the table is in the file for good.
  void Committed() noexcept { tableKnown_ = tableKnown_ || tableWritten_; }

  // Inside a load's transaction: drops the index of a history without
  // entries, to be made again by MakeIndex from all the entries at once,
  // which is cheaper than keeping it up entry by entry. Record manager statuses.
  int DeferIndex(const Database& db, bool& deferred);
  int MakeIndex(const Database& db);

 private:
  // Makes the table where the file has none yet; a record manager status.
  int MakeTableIfMissing(const Database& db);

  ChangeAuthor author_;
  // An entry of each kind (insert, update, delete), prepared at its first use.
  std::array<LazyStatement, 3> inserts_;
  bool prepared_ = false;
  bool tableKnown_ = false;    // found at the open or committed: no need to make it
  bool tableWritten_ = false;  // made in the current transaction
};

// The entries the query selects, oldest first. Read in short batches, each
// its own read transaction, so that a long listing to a slow reader never
// keeps the stations' commits waiting. A record manager status.
int ReadHistory(const Database& db, int recordLength, const HistoryQuery& query,
                const std::function<void(const HistoryEntry&)>& each);

// The query of ReadHistory: of every record, or of one key-0 value.
sql::Statement HistorySelectSql(bool oneKey, int recordLength);

// Inside a write transaction: removes the entries made before `before`, and
// counts them in `removed`.
int PruneHistory(const Database& db, std::int64_t before, std::int64_t& removed);

}  // namespace rm::sqlite

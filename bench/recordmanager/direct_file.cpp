#include "direct_file.h"

#include <stdexcept>

#include "platform/recordmanager/sqlite/sqlite_journal.h"

namespace rmbench {

using namespace rm::sqlite;

DirectFile::DirectFile(const std::string& path, Journal journal) : journal_(journal) {
  if (db_.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path + " directly");
  // Waits up to 5000 ms for a lock held by another connection instead of failing with SQLITE_BUSY
  // at once.
  sqlite3_busy_timeout(db_.get(), 5000);
  const std::string pragmas = journal.mode == nullptr ? ""
                              : std::string("PRAGMA synchronous = ") + journal.synchronous +
                                    "; PRAGMA journal_mode = " + journal.mode;
  if ((journal.mode == nullptr ? ConfigureJournal(db_) : Execute(db_, pragmas.c_str())) != SQLITE_OK ||
      statements_.Prepare(db_, definition_) != SQLITE_OK)
    throw std::runtime_error("cannot configure " + path);
}

void DirectFile::Run(sqlite3_stmt* stmt) {
  if (RunToEnd(stmt) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_.get()));
}

// The commit, and what the configuration does after it to have the change in
// the database file.
void DirectFile::Commit() {
  Run(statements_.commit.get());
  // The record manager's configuration is followed by its own flush; a Journal with a mode
  // checkpoints only when checkpoint is 0 or more, such as SQLITE_CHECKPOINT_PASSIVE.
  if (journal_.mode == nullptr) {
    FlushToDatabaseFile(db_);
  } else if (journal_.checkpoint >= 0 &&
             sqlite3_wal_checkpoint_v2(db_.get(), nullptr, journal_.checkpoint, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db_.get()));
  }
}

bool DirectFile::Seek(int key, rm::Seek how, std::string_view value) {
  KeyStatements& k = statements_.keys[static_cast<std::size_t>(key)];
  // The passed value is ignored here: the step starts from the key of the row last read, with
  // order_ binding its place among equal keys.
  if (how == rm::Seek::kAfter || how == rm::Seek::kBefore) value = rm::KeyValue(definition_, key, data_);
  sqlite3_stmt* stmt = k.seek[static_cast<std::size_t>(how)].Bind({.keyValue = value, .order = order_});
  StepScope scope(stmt);
  if (sqlite3_step(stmt) != SQLITE_ROW) return false;
  id_ = sqlite3_column_int64(stmt, rm::sql::kIdColumn);
  version_ = sqlite3_column_int64(stmt, rm::sql::kVersionColumn);
  // Copied because SQLite's column pointers no longer hold after the statement steps again or is
  // reset.
  data_.assign(static_cast<const char*>(sqlite3_column_blob(stmt, rm::sql::kDataColumn)),
               static_cast<std::size_t>(sqlite3_column_bytes(stmt, rm::sql::kDataColumn)));
  // A key without an order column (orderColumn below 0) leaves order_ at 0.
  order_ = k.orderColumn >= 0 ? sqlite3_column_int64(stmt, k.orderColumn) : 0;
  // Key 1's order is refreshed whichever key was sought, because Update passes orders_ to keep key
  // 1's place.
  orders_[1] = sqlite3_column_int64(stmt, statements_.keys[1].orderColumn);
  return true;
}

bool DirectFile::Exists(int key, std::string_view value) {
  sqlite3_stmt* stmt = statements_.keys[static_cast<std::size_t>(key)].exists.Bind({.keyValue = value});
  StepScope scope(stmt);
  return sqlite3_step(stmt) == SQLITE_ROW;
}

std::int64_t DirectFile::Count() {
  sqlite3_stmt* stmt = statements_.count.get();
  StepScope scope(stmt);
  sqlite3_step(stmt);
  return sqlite3_column_int64(stmt, 0);
}

sqlite3_stmt* DirectFile::BindInsert(std::int64_t id, std::string_view record) {
  return statements_.insert.Bind({.definition = &definition_, .data = record, .id = id});
}

void DirectFile::Insert(std::string_view record) {
  Run(statements_.begin.get());
  std::int64_t id = 0;
  {
    // The new row's id comes from this statement, run inside the transaction begun above, so the
    // count and the insert commit together.
    sqlite3_stmt* count = statements_.countInsert.get();
    StepScope scope(count);
    if (sqlite3_step(count) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_.get()));
    id = sqlite3_column_int64(count, 0);
  }
  Run(BindInsert(id, record));
  Commit();
}

void DirectFile::InsertWithoutCount(std::int64_t id, std::string_view record) {
  Run(statements_.begin.get());
  Run(BindInsert(id, record));
  Commit();
}

void DirectFile::Update(std::string_view record) {
  Run(statements_.begin.get());
  // Key 1 keeps its value, and so its place.
  Run(statements_.update.Bind({.definition = &definition_,
                               .data = record,
                               .dataAsRead = data_,
                               .id = id_,
                               .version = version_,
                               .orders = &orders_}));
  // A count other than 1 means id, version or data no longer match the row as read.
  if (sqlite3_changes(db_.get()) != 1) throw std::runtime_error("the update found no record as read");
  Commit();
  // Updated after the commit, so a following Update matches the row as it is now stored.
  ++version_;
  data_.assign(record);
}

void DirectFile::Delete() {
  Run(statements_.begin.get());
  Run(statements_.remove.Bind({.dataAsRead = data_, .id = id_, .version = version_}));
  if (sqlite3_changes(db_.get()) != 1) throw std::runtime_error("the delete found no record as read");
  // Runs only after exactly one row was removed, in the same transaction, so the kept count drops
  // with it.
  Run(statements_.countDelete.get());
  Commit();
}

}  // namespace rmbench

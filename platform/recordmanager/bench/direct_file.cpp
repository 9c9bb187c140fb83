/*
 * Drives one keyed file's SQLite database directly with the engine's prepared statements, so the
 * benchmarks can set it beside the record manager's calls. The constructor opens and configures
 * the database and prepares the statements. Seek fills the current record (id_, version_, data_,
 * order_, s1_), which Update and Delete then name and compare against. Each change is its own
 * transaction, begun by the begin statement and ended by Commit. A statement failing under Run
 * throws std::runtime_error.
 */
#include "direct_file.h"

#include <stdexcept>

#include "platform/recordmanager/sqlite/sqlite_journal.h"

namespace rmbench {

using namespace rm::sqlite;

DirectFile::DirectFile(const std::string& path, Journal journal) : journal_(journal) {
  if (db_.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path + " directly");
  // While the database is locked, a statement waits up to 5000 ms before answering SQLITE_BUSY.
  sqlite3_busy_timeout(db_.get(), 5000);
  const std::string pragmas = journal.mode == nullptr ? ""
                              : std::string("PRAGMA synchronous = ") + journal.synchronous +
                                    "; PRAGMA journal_mode = " + journal.mode;
  if ((journal.mode == nullptr ? ConfigureJournal(db_.get()) : Execute(db_.get(), pragmas.c_str())) != SQLITE_OK ||
      statements_.Prepare(db_.get(), definition_) != SQLITE_OK)
    throw std::runtime_error("cannot configure " + path);
}

void DirectFile::Run(sqlite3_stmt* stmt) {
  if (RunToEnd(stmt) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_.get()));
}

// The commit, and what the configuration does after it to have the change in
// the database file.
void DirectFile::Commit() {
  Run(statements_.commit.get());
  // With no mode named, FlushToDatabaseFile follows each commit. With a mode, a checkpoint of kind
  // journal_.checkpoint runs only when that value is not negative.
  if (journal_.mode == nullptr) {
    FlushToDatabaseFile(db_.get());
  } else if (journal_.checkpoint >= 0 &&
             sqlite3_wal_checkpoint_v2(db_.get(), nullptr, journal_.checkpoint, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db_.get()));
  }
}

bool DirectFile::Seek(int key, rm::Seek how, std::string_view value) {
  KeyStatements& k = statements_.keys[static_cast<std::size_t>(key)];
  sqlite3_stmt* stmt = k.seek[static_cast<std::size_t>(how)].get();
  StepScope scope(stmt);
  // kAfter and kBefore move from the current record: the value is that key's slice of data_. With
  // a duplicates key (orderColumn >= 0), order_ is bound as parameter 2, so equal values are
  // passed one by one.
  if (how == rm::Seek::kAfter || how == rm::Seek::kBefore) value = rm::KeyValue(definition_, key, data_);
  if (how != rm::Seek::kFirst && how != rm::Seek::kLast)
    sqlite3_bind_blob(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  if ((how == rm::Seek::kAfter || how == rm::Seek::kBefore) && k.orderColumn >= 0) sqlite3_bind_int64(stmt, 2, order_);
  if (sqlite3_step(stmt) != SQLITE_ROW) return false;
  id_ = sqlite3_column_int64(stmt, rm::sql::kIdColumn);
  version_ = sqlite3_column_int64(stmt, rm::sql::kVersionColumn);
  data_.assign(static_cast<const char*>(sqlite3_column_blob(stmt, rm::sql::kDataColumn)),
               static_cast<std::size_t>(sqlite3_column_bytes(stmt, rm::sql::kDataColumn)));
  order_ = k.orderColumn >= 0 ? sqlite3_column_int64(stmt, k.orderColumn) : 0;
  // Key 1's sequence is taken whichever key was sought, so that Update can bind it back unchanged.
  s1_ = sqlite3_column_int64(stmt, statements_.keys[1].orderColumn);
  return true;
}

bool DirectFile::Exists(int key, std::string_view value) {
  sqlite3_stmt* stmt = statements_.keys[static_cast<std::size_t>(key)].exists.get();
  StepScope scope(stmt);
  sqlite3_bind_blob(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  return sqlite3_step(stmt) == SQLITE_ROW;
}

std::int64_t DirectFile::Count() {
  sqlite3_stmt* stmt = statements_.count.get();
  StepScope scope(stmt);
  // The count statement yields one row with the count in column 0.
  sqlite3_step(stmt);
  return sqlite3_column_int64(stmt, 0);
}

void DirectFile::BindInsert(std::int64_t id, std::string_view record) {
  sqlite3_stmt* stmt = statements_.insert.get();
  sqlite3_bind_int64(stmt, 1, id);
  sqlite3_bind_blob(stmt, 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
  // Parameters 3 and 4 are the values of keys 0 and 1, sliced from the record by the file
  // definition. Being SQLITE_STATIC, they point into `record`, which must outlive the Run that
  // follows.
  for (int n = 0; n < 2; ++n) {
    const std::string_view key = rm::KeyValue(definition_, n, record);
    sqlite3_bind_blob(stmt, 3 + n, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  }
}

void DirectFile::Insert(std::string_view record) {
  Run(statements_.begin.get());
  std::int64_t id = 0;
  {
    // The new record's id comes from countInsert's single row, read inside the transaction begun
    // above and before the insert binds it.
    sqlite3_stmt* count = statements_.countInsert.get();
    StepScope scope(count);
    if (sqlite3_step(count) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_.get()));
    id = sqlite3_column_int64(count, 0);
  }
  BindInsert(id, record);
  Run(statements_.insert.get());
  Commit();
}

void DirectFile::InsertWithoutCount(std::int64_t id, std::string_view record) {
  Run(statements_.begin.get());
  // The caller supplies the id, so countInsert is skipped.
  BindInsert(id, record);
  Run(statements_.insert.get());
  Commit();
}

void DirectFile::Update(std::string_view record) {
  Run(statements_.begin.get());
  sqlite3_stmt* stmt = statements_.update.get();
  sqlite3_bind_blob(stmt, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
  for (int n = 0; n < 2; ++n) {
    const std::string_view key = rm::KeyValue(definition_, n, record);
    sqlite3_bind_blob(stmt, 2 + n, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  }
  sqlite3_bind_int64(stmt, 4, s1_);  // key 1 keeps its value, and so its place
  sqlite3_bind_int64(stmt, 5, id_);
  sqlite3_bind_int64(stmt, 6, version_);
  sqlite3_bind_blob(stmt, 7, data_.data(), static_cast<int>(data_.size()), SQLITE_STATIC);  // as read
  Run(stmt);
  // A changed-row count other than 1 means no row still matched the id, version and bytes as read.
  if (sqlite3_changes(db_.get()) != 1) throw std::runtime_error("the update found no record as read");
  Commit();
  // After the commit, the current record follows the row just written, so a further Update or
  // Delete of it compares against what now stands.
  ++version_;
  data_.assign(record);
}

void DirectFile::Delete() {
  Run(statements_.begin.get());
  sqlite3_stmt* stmt = statements_.remove.get();
  sqlite3_bind_int64(stmt, 1, id_);
  sqlite3_bind_int64(stmt, 2, version_);
  sqlite3_bind_blob(stmt, 3, data_.data(), static_cast<int>(data_.size()), SQLITE_STATIC);  // as read
  Run(stmt);
  if (sqlite3_changes(db_.get()) != 1) throw std::runtime_error("the delete found no record as read");
  // countDelete runs in the same transaction, and only after exactly one row was removed, so both
  // commit together.
  Run(statements_.countDelete.get());
  Commit();
}

}  // namespace rmbench

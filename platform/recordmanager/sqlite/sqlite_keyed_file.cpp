#include "platform/recordmanager/sqlite/sqlite_keyed_file.h"

#include <algorithm>
#include <utility>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/sqlite/file_names.h"
#include "platform/recordmanager/sqlite/sqlite_journal.h"
#include "platform/recordmanager/sqlite/sqlite_schema.h"
#include "platform/recordmanager/sqlite/sqlite_status.h"

namespace rm::sqlite {
namespace {

// Runs a statement that returns one integer (a RETURNING or a SELECT).
int StepForInt(sqlite3_stmt* stmt, std::int64_t& value) {
  StepScope scope(stmt);
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? kNotKeyedFile : StatusFromResult(rc);
  value = sqlite3_column_int64(stmt, 0);
  return kOk;
}

}  // namespace

int SqliteKeyedFile::Open(const std::string& path, const FileIdentity& identity, const ChangeAuthor& author,
                          std::shared_ptr<StoreTally> tally, std::unique_ptr<SqliteKeyedFile>& file) {
  std::unique_ptr<SqliteKeyedFile> f(new SqliteKeyedFile(author));
  f->path_ = path;
  f->identity_ = identity;
  // No SQLITE_OPEN_CREATE: a missing file is never made here. No URI names:
  // a file name is a file name. A write-protected file opens for reading,
  // and its changes fail with kAccessDenied.
  f->tally_ = std::move(tally);
  int rc = f->db_.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, f->tally_.get());
  if (rc != SQLITE_OK) return StatusFromResult(rc);
  const Database& db = f->db_;
  sqlite3_busy_timeout(db.get(), kLockWaitMilliseconds);
  // The open's reads (the definition, the schema against the file's own and
  // whether the history table exists, the page size) as one read
  // transaction: each transaction begins with a look for a hot journal
  // beside the file.
  db.Count(&StoreTally::readTransactions);
  if (rc = Execute(db, "BEGIN"); rc != SQLITE_OK) return StatusFromResult(rc);
  if (int st = ReadDefinition(db, f->definition_); st != kOk) return st;
  bool hasHistory = false;
  if (int st = CheckOwnSchema(db, f->definition_, hasHistory); st != kOk) return st;
  f->history_.Opened(hasHistory);
  Statement pageSize;
  std::int64_t size = 0;
  if (rc = pageSize.Prepare(db, "PRAGMA page_size"); rc != SQLITE_OK) return StatusFromResult(rc);
  if (int st = StepForInt(pageSize.get(), size); st != kOk) return st;
  f->pageSize_ = static_cast<int>(size);
  if (rc = Execute(db, "COMMIT"); rc != SQLITE_OK) return StatusFromResult(rc);
  // The file read is the one found at the name, not one put there meanwhile.
  if (int st = f->CheckStillAtName(); st != kOk) return st;

  // Only now that the file is known to be ours may anything be set that
  // could write to it.
  if (rc = ConfigureJournal(db); rc != SQLITE_OK) return StatusFromResult(rc);
  f->database_ = sqlite3_db_filename(db.get(), "main");
  f->journal_ = sqlite3_filename_journal(sqlite3_db_filename(db.get(), "main"));
  MatchJournalToDatabase(f->database_, f->journal_);
  if (rc = f->statements_.Prepare(db, f->definition_); rc != SQLITE_OK) {
    const int st = StatusFromResult(rc);
    return st == kIoError ? kNotKeyedFile : st;
  }
  f->walks_.resize(f->definition_.keys.size());
  file = std::move(f);
  return kOk;
}

int SqliteKeyedFile::AuditSchema(std::vector<SchemaFinding>& findings) {
  StopRead();
  return rm::sqlite::AuditSchema(db_, definition_, findings);
}

void SqliteKeyedFile::Flush() noexcept { FlushToDatabaseFile(db_); }

void SqliteKeyedFile::PrepareToWrite() {
  // SQLite keeps its cache of the file's pages from one transaction to the
  // next while the header's change counter and size read as before. A copy
  // restored in place may carry the very values this connection last saw
  // (every copy rmutil backup makes starts at the same counter; a copy may
  // have had as many changes as the file since), and the cached pages of
  // the old file would then be written into the restored one, a mix of two
  // files. A write therefore starts from the file as it is on disk.
  sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_RESET_CACHE, nullptr);
  MatchJournalToDatabase(database_, journal_);
}

int SqliteKeyedFile::StartRead() {
  // A load's reads belong to its transaction.
  if (bulk_) return kOk;
  // SQLite ends a transaction on its own after some faults.
  if (reading_ && sqlite3_get_autocommit(db_.get())) {
    StopWalks();
    reading_ = false;
  }
  if (reading_) return kOk;
  db_.Count(&StoreTally::readTransactions);
  if (!inReads_) return kOk;
  if (int rc = RunToEnd(statements_.beginRead.get()); rc != SQLITE_OK) return StatusFromResult(rc);
  reading_ = true;
  return kOk;
}

void SqliteKeyedFile::StopWalks() noexcept {
  for (std::size_t key = 0; key < walks_.size(); ++key)
    for (std::size_t way = 0; way < 2; ++way)
      if (walks_[key][way].live) {
        walks_[key][way].live = false;
        sqlite3_reset(statements_.keys[key].walk[way].get());
      }
}

void SqliteKeyedFile::StopRead() noexcept {
  if (!reading_) return;
  reading_ = false;
  StopWalks();
  // A read transaction's commit only lets go of the lock; should it fail,
  // the rollback does the same.
  if (!sqlite3_get_autocommit(db_.get()) && RunToEnd(statements_.commit.get()) != SQLITE_OK)
    RunToEnd(statements_.rollback.get());
}

void SqliteKeyedFile::EndRead() noexcept {
  inReads_ = false;
  StopRead();
}

int SqliteKeyedFile::CountRecords(std::int64_t& count) {
  if (int st = StartRead(); st != kOk) return st;
  return StepForInt(statements_.count.get(), count);
}

int SqliteKeyedFile::ReadRecord(sqlite3_stmt* stmt, StoredRecord& out) const {
  const int size = sqlite3_column_bytes(stmt, sql::kDataColumn);
  if (size != definition_.recordLength) return kNotKeyedFile;
  out.id = sqlite3_column_int64(stmt, sql::kIdColumn);
  out.version = sqlite3_column_int64(stmt, sql::kVersionColumn);
  out.data.assign(static_cast<const char*>(sqlite3_column_blob(stmt, sql::kDataColumn)), static_cast<std::size_t>(size));
  out.order.resize(statements_.keys.size());
  for (std::size_t i = 0; i < statements_.keys.size(); ++i) {
    const int column = statements_.keys[i].orderColumn;
    out.order[i] = column < 0 ? 0 : sqlite3_column_int64(stmt, column);
  }
  return kOk;
}

int SqliteKeyedFile::Walk(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) {
  const std::size_t n = static_cast<std::size_t>(key);
  const std::size_t way = how == Seek::kAfter ? 0 : 1;
  KeyStatements& k = statements_.keys[n];
  if (k.walk[way].get() == nullptr) return StatusFromResult(k.walk[way].Result());
  sqlite3_stmt* stmt = k.walk[way].get();
  WalkPlace& place = walks_[n][way];
  if (!place.live || place.value != value || (k.orderColumn >= 0 && place.order != order)) {
    sqlite3_reset(stmt);
    // Copied: the place asked for lives in the caller's record, which the
    // next read replaces while the walk goes on.
    sql::Values values;
    values.keyValue = value;
    values.order = order;
    k.walk[way].Bind(values, true);
    place.live = true;
  }
  const int rc = sqlite3_step(stmt);
  int st = rc == SQLITE_ROW ? ReadRecord(stmt, out) : rc == SQLITE_DONE ? kEndOfFile : StatusFromResult(rc);
  if (st == kOk) {
    place.value.assign(KeyValue(definition_, key, out.data));
    place.order = out.order[n];
    return kOk;
  }
  place.live = false;
  sqlite3_reset(stmt);
  return st;
}

int SqliteKeyedFile::Find(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) {
  if (int st = StartRead(); st != kOk) return st;
  if (reading_ && (how == Seek::kAfter || how == Seek::kBefore)) return Walk(key, how, value, order, out);
  KeyStatements& k = statements_.keys[static_cast<std::size_t>(key)];
  sql::Values values;
  values.keyValue = value;
  values.order = order;
  sqlite3_stmt* stmt = k.seek[static_cast<std::size_t>(how)].Bind(values);
  StepScope scope(stmt);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return ReadRecord(stmt, out);
  if (rc == SQLITE_DONE) return how == Seek::kEqual ? kKeyNotFound : kEndOfFile;
  return StatusFromResult(rc);
}

int SqliteKeyedFile::Exists(int key, std::string_view value) {
  if (int st = StartRead(); st != kOk) return st;
  sql::Values values;
  values.keyValue = value;
  sqlite3_stmt* stmt = statements_.keys[static_cast<std::size_t>(key)].exists.Bind(values);
  StepScope scope(stmt);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return kOk;
  if (rc == SQLITE_DONE) return kKeyNotFound;
  return StatusFromResult(rc);
}

std::unique_ptr<WriteTransaction> SqliteKeyedFile::BeginWrite() {
  return std::make_unique<WriteTransaction>(db_, statements_.begin.get(), statements_.commit.get(),
                                            statements_.rollback.get());
}

void SqliteKeyedFile::ReadyToWrite() {
  StopRead();
  PrepareToWrite();
}

int SqliteKeyedFile::Began(const WriteTransaction& tx) {
  if (tx.Began() != SQLITE_OK) return StatusFromResult(tx.Began());
  if (int st = CheckInChange(); st != kOk) return st;
  history_.Begin();
  return kOk;
}

template <typename Change>
int SqliteKeyedFile::Write(Change&& change) {
  ReadyToWrite();
  WriteTransaction tx(db_, statements_.begin.get(), statements_.commit.get(), statements_.rollback.get());
  if (int st = Began(tx); st != kOk) return st;
  if (int st = change(); st != kOk) return st;
  if (int rc = tx.Commit(); rc != SQLITE_OK) return StatusFromResult(rc);
  history_.Committed();
  Flush();
  return kOk;
}

int SqliteKeyedFile::RunInsert(std::int64_t id, std::string_view data) {
  sql::Values values;
  values.definition = &definition_;
  values.id = id;
  values.data = data;
  const int rc = RunToEnd(statements_.insert.Bind(values));
  return rc == SQLITE_OK ? kOk : StatusFromResult(rc);
}

int SqliteKeyedFile::RunUpdate(const StoredRecord& current, std::string_view data,
                               const std::vector<std::int64_t>& order) {
  sql::Values values;
  values.definition = &definition_;
  values.data = data;
  values.orders = &order;
  values.id = current.id;
  values.version = current.version;
  values.dataAsRead = current.data;
  if (int rc = RunToEnd(statements_.update.Bind(values)); rc != SQLITE_OK) return StatusFromResult(rc);
  return sqlite3_changes(db_.get()) == 0 ? kChangedByOther : kOk;
}

int SqliteKeyedFile::RunDelete(const StoredRecord& current) {
  sql::Values values;
  values.id = current.id;
  values.version = current.version;
  values.dataAsRead = current.data;
  if (int rc = RunToEnd(statements_.remove.Bind(values)); rc != SQLITE_OK) return StatusFromResult(rc);
  return sqlite3_changes(db_.get()) == 0 ? kChangedByOther : kOk;
}

int SqliteKeyedFile::WriteEntry(ChangeKind kind, std::string_view before, std::string_view after) {
  // Filed under the record's customer as it stands after the change, or as
  // it stood before a delete.
  const std::string_view key0 = KeyValue(definition_, 0, after.empty() ? before : after);
  return history_.Write(db_, kind, key0, before, after);
}

int SqliteKeyedFile::Insert(std::string_view data, StoredRecord& out) {
  std::int64_t id = 0;
  const int status = Write([&]() -> int {
    if (int st = StepForInt(statements_.countInsert.get(), id); st != kOk) return st;
    if (int st = RunInsert(id, data); st != kOk) return st;
    return WriteEntry(ChangeKind::kInsert, {}, data);
  });
  if (status == kOk) sql::DeliverInserted(definition_, id, data, out);
  return status;
}

int SqliteKeyedFile::Update(const StoredRecord& current, std::string_view data, StoredRecord& out) {
  // A duplicates key whose value changes takes a new sequence, so that the
  // record joins the end of its new group as an insert would. Compared with
  // the record as read, which the update's own check proves to be the stored one.
  const std::vector<bool> takes = sql::TakesSequence(definition_, current.data, data);
  StoredRecord stored;
  const int status = Write([&]() -> int {
    // One new sequence serves every key that takes one, as in one insert.
    std::int64_t sequence = 0;
    if (std::find(takes.begin(), takes.end(), true) != takes.end())
      if (int st = StepForInt(statements_.takeSequence.get(), sequence); st != kOk) return st;
    sql::DeliverUpdated(definition_, current, data, takes, sequence, stored);
    if (int st = RunUpdate(current, data, stored.order); st != kOk) return st;
    return WriteEntry(ChangeKind::kUpdate, current.data, data);
  });
  if (status == kOk) out = std::move(stored);
  return status;
}

int SqliteKeyedFile::Delete(const StoredRecord& current) {
  return Write([&]() -> int {
    if (int st = RunDelete(current); st != kOk) return st;
    if (int rc = RunToEnd(statements_.countDelete.get()); rc != SQLITE_OK) return StatusFromResult(rc);
    return WriteEntry(ChangeKind::kDelete, current.data, {});
  });
}

int SqliteKeyedFile::BeginBulk(bool, std::int64_t& lastSequence) {
  ReadyToWrite();
  auto tx = BeginWrite();
  if (int st = Began(*tx); st != kOk) return st;
  if (int st = StepForInt(statements_.lastSequence.get(), lastSequence); st != kOk) return st;
  bulkFirstId_ = lastSequence + 1;
  std::int64_t count = 0;
  if (int st = StepForInt(statements_.count.get(), count); st != kOk) return st;
  if (count == 0)
    if (int st = DeferIndexes(); st != kOk) return st;
  // A load touches index pages all over the file; a larger cache for its
  // length keeps them in memory instead of re-reading them, still bounded.
  Execute(db_, "PRAGMA cache_size = -32768");
  bulk_ = std::move(tx);
  return kOk;
}

// The record alone: its history entry is made with the others' at the
// commit, from the rows, in the same transaction.
int SqliteKeyedFile::BulkInsert(std::int64_t id, std::string_view data) { return RunInsert(id, data); }

int SqliteKeyedFile::DeferIndexes() {
  for (std::size_t i = 0; i < definition_.keys.size(); ++i) {
    if (!definition_.keys[i].duplicates) continue;
    const std::string drop = "DROP INDEX " + sql::KeyIndex(static_cast<int>(i));
    if (int rc = Execute(db_, drop.c_str()); rc != SQLITE_OK) return StatusFromResult(rc);
    deferredKeys_.push_back(static_cast<int>(i));
  }
  return history_.DeferIndex(db_, historyIndexDeferred_);
}

int SqliteKeyedFile::MakeDeferredIndexes() {
  // SQLite sorts for an index in runs as large as the page cache: with the
  // load's rows written, a smaller cache keeps the sort's memory down at
  // no cost in time.
  if (!deferredKeys_.empty() || historyIndexDeferred_) Execute(db_, "PRAGMA cache_size = -8192");
  for (const int key : deferredKeys_)
    if (int rc = Execute(db_, sql::CreateKeyIndexSql("", definition_, key).c_str()); rc != SQLITE_OK)
      return StatusFromResult(rc);
  deferredKeys_.clear();
  if (historyIndexDeferred_)
    if (int st = history_.MakeIndex(db_); st != kOk) return st;
  historyIndexDeferred_ = false;
  return kOk;
}

int SqliteKeyedFile::CommitBulk(std::int64_t count, std::int64_t lastSequence) {
  // The entries before the indexes, so that a deferred history index is
  // made from all of them at once.
  int st = history_.WriteLoaded(db_, bulkFirstId_ - 1, lastSequence);
  if (st == kOk) st = MakeDeferredIndexes();
  if (st != kOk) {
    AbandonBulk();
    return st;
  }
  sql::Values values;
  values.count = count;
  values.lastSequence = lastSequence;
  int rc = RunToEnd(statements_.countBulk.Bind(values));
  if (rc == SQLITE_OK) rc = bulk_->Commit();
  AbandonBulk();
  if (rc == SQLITE_OK) {
    history_.Committed();
    Flush();
  }
  return rc == SQLITE_OK ? kOk : StatusFromResult(rc);
}

void SqliteKeyedFile::AbandonBulk() noexcept {
  // The rollback brings dropped indexes back.
  bulk_.reset();
  deferredKeys_.clear();
  historyIndexDeferred_ = false;
  Execute(db_, "PRAGMA cache_size = -2000");
}

int SqliteKeyedFile::ReadHistory(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) {
  // The listing reads in batches of its own.
  StopRead();
  return sqlite::ReadHistory(db_, definition_.recordLength, query, each);
}

int SqliteKeyedFile::PruneHistory(std::int64_t before, std::int64_t& removed) {
  removed = 0;
  std::int64_t count = 0;
  const int status = Write([&]() -> int { return sqlite::PruneHistory(db_, before, count); });
  if (status == kOk) removed = count;
  return status;
}

}  // namespace rm::sqlite

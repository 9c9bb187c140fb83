// A keyed file held in an SQLite database: one connection, its statements
// prepared once at open, and the transactions of every change.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/sqlite/file_identity.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"
#include "platform/recordmanager/sqlite/sqlite_history.h"
#include "platform/recordmanager/sqlite/sqlite_statements.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::sqlite {

// How long a change waits for another station's lock before it answers 85.
inline constexpr int kLockWaitMilliseconds = 5000;

class SqliteKeyedFile final : public StoreFile {
 public:
  // Opens the keyed file at `path` (which exists, is a regular file and was
  // found to be `identity`), reading and checking its definition before
  // anything could write to it. Its changes are signed with `author`; what
  // it asks of SQLite is counted in `tally`, its store's.
  static int Open(const std::string& path, const FileIdentity& identity, const ChangeAuthor& author,
                  std::shared_ptr<StoreTally> tally, std::unique_ptr<SqliteKeyedFile>& file);

  const FileDefinition& Definition() const noexcept override { return definition_; }
  int PageSize() const noexcept override { return pageSize_; }
  int CountRecords(std::int64_t& count) override;
  int Find(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) override;
  int Exists(int key, std::string_view value) override;
  // The history is listed in short read transactions of its own.
  int ReadHistory(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) override;
  void BeginRead() noexcept override { inReads_ = true; }
  void EndRead() noexcept override;
  int StillAtName() override { return CheckStillAtName(); }
  // A change runs the description's statements one after another inside
  // one write transaction (Write), which locks the whole file; so does the
  // pruning of the history.
  int Insert(std::string_view data, StoredRecord& out) override;
  int Update(const StoredRecord& current, std::string_view data, StoredRecord& out) override;
  int Delete(const StoredRecord& current) override;
  int PruneHistory(std::int64_t before, std::int64_t& removed) override;
  // A load is one write transaction; into an empty file, the indexes that
  // refuse nothing are made after its rows. A copy is loaded the same way.
  int BeginBulk(bool streamed, std::int64_t& lastSequence) override;
  int BulkInsert(std::int64_t id, std::string_view data) override;
  int CommitBulk(std::int64_t count, std::int64_t lastSequence) override;
  void AbandonBulk() noexcept override;
  // Read in a transaction of its own, outside any reads of the file.
  int AuditSchema(std::vector<SchemaFinding>& findings) override;

 private:
  explicit SqliteKeyedFile(const ChangeAuthor& author) : history_(author) {}
  // Inside a write transaction: the entry of a change.
  int WriteEntry(ChangeKind kind, std::string_view before, std::string_view after);
  int ReadRecord(sqlite3_stmt* stmt, StoredRecord& out) const;
  // Before every read: between BeginRead and EndRead, the read transaction
  // that the first read begins; outside, the read is a transaction of its
  // own. A status.
  int StartRead();
  // Ends the read transaction, if one is open: at EndRead, and before a
  // change, which always commits on its own.
  void StopRead() noexcept;
  // Get Next and Get Previous inside a read transaction: a walk that stands
  // on the place asked for steps on to the next record instead of seeking
  // again; nothing can change the file under it while the transaction lasts.
  int Walk(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out);
  void StopWalks() noexcept;
  // The record's own statements, inside a write transaction. Update and
  // delete answer kChangedByOther when `current` is no longer the stored one.
  int RunInsert(std::int64_t id, std::string_view data);
  int RunUpdate(const StoredRecord& current, std::string_view data, const std::vector<std::int64_t>& order);
  int RunDelete(const StoredRecord& current);
  std::unique_ptr<WriteTransaction> BeginWrite();
  // The one way into a write transaction, which every change takes: the
  // reads ended, nothing kept of the file to be written back (ReadyToWrite,
  // before the transaction begins); once it has begun, the layer above's
  // check inside a change (CheckInChange: the name still stands for the file)
  // and the history told that a transaction begins (Began). Statuses.
  void ReadyToWrite();
  int Began(const WriteTransaction& tx);
  // One change as a durable transaction of its own: `change` (answering a
  // status) runs inside it, and its failure rolls the whole back; on
  // success the commit, the history's table known for good, and the change
  // in the database file. Insert, Update, Delete and PruneHistory are this.
  template <typename Change>
  int Write(Change&& change);
  int DeferIndexes();
  int MakeDeferredIndexes();
  // The name still stands for the file this connection opened: the open's
  // own check, and StillAtName's, which the layer above asks before every
  // change and again inside its transaction (Began).
  int CheckStillAtName() const { return CheckFileAtName(path_, identity_); }
  // Before a write transaction begins: nothing read of the file before is
  // kept to be written back, and the journal that will take the file's page
  // images is no more open than the file.
  void PrepareToWrite();
  // After a commit: the change is in the database file itself.
  void Flush() noexcept;

  // Declared in this order so that the transaction goes before the
  // statements it uses, the statements before their connection, and the
  // connection before the tally it counts in.
  std::shared_ptr<StoreTally> tally_;
  Database db_;
  std::string path_;
  std::string database_, journal_;  // as SQLite names them
  FileIdentity identity_;
  FileDefinition definition_;
  int pageSize_ = 0;
  FileStatements statements_;
  HistoryWriter history_;
  std::unique_ptr<WriteTransaction> bulk_;
  std::int64_t bulkFirstId_ = 0;  // the id of the load's first record
  bool inReads_ = false;  // between BeginRead and EndRead
  bool reading_ = false;  // the read transaction is open
  // Where each key's walks (after, before) stand: the last record delivered.
  struct WalkPlace {
    bool live = false;
    std::string value;
    std::int64_t order = 0;
  };
  std::vector<std::array<WalkPlace, 2>> walks_;
  // A load into an empty file makes the indexes that refuse nothing (those of
  // duplicates keys and the history's) after its rows, from all of them at
  // once, in the same transaction; a unique key's index stays, since it
  // refuses a duplicate at the row that brings it.
  std::vector<int> deferredKeys_;
  bool historyIndexDeferred_ = false;
};

}  // namespace rm::sqlite

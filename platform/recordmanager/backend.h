// The stores' interface, private to the record manager. A store keeps what
// only it can do: run a keyed file's statements (its executor) and group them
// into transactions (its strategy: one statement round trip on a server,
// several statements in one transaction on a file). The rules around every
// change (the record's length, a load in progress, the bookkeeping of a
// load), the sharing of one open file between position blocks and the
// bracketing of reads live once above the stores, in keyed_file.h. Every
// function answers a status of record_manager.h; none throws for a condition
// of the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/recordmanager/change_history.h"
#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/schema_audit.h"

namespace rm {

// A record as the store delivers it, with what a position block needs to find
// its place again and to notice a change by another station.
struct StoredRecord {
  // Never reused within a file, but an older copy restored in place hands
  // out again the ids given since it was made: an update or a delete
  // therefore compares the record's bytes as well as id and version.
  std::int64_t id = 0;
  std::int64_t version = 0;  // changes with every update of the record
  std::string data;          // the record, record length bytes
  // Per key: the sequence that orders equal values of a duplicates key (the
  // order of insertion); 0 for a unique key.
  std::vector<std::int64_t> order;
};

enum class Seek {
  kFirst,           // lowest key
  kLast,            // highest key
  kEqual,           // first record whose key equals the value
  kGreaterOrEqual,  // first record whose key is not below the value
  kAfter,           // first record after the place (value, order)
  kBefore,          // last record before the place (value, order)
};

// One keyed file as a store holds it. Calls come from one thread at a time,
// through the layer above (KeyedFile), which has checked them.
class StoreFile {
 public:
  virtual ~StoreFile() = default;

  virtual const FileDefinition& Definition() const noexcept = 0;
  virtual int PageSize() const noexcept = 0;
  // False once the file must be opened anew (a server's connection lost):
  // a new Open then makes a new one rather than share this.
  virtual bool Usable() noexcept { return true; }
  // kOk while the name still stands for the file opened; asked before every
  // change (a file store whose file was removed or replaced answers 12 or 2).
  virtual int StillAtName() { return kOk; }

  // What the layer above checks inside a change's own transaction, which it
  // sets when the file opens (KeyedFile): a store whose change is several
  // statements in one transaction calls CheckInChange once that transaction
  // has begun, before anything is written; a store whose change is one
  // statement never does. A status.
  void SetChangeCheck(std::function<int()> check) { changeCheck_ = std::move(check); }

  virtual int CountRecords(std::int64_t& count) = 0;
  // Finds a record by key `key`. `value` is the key value for kEqual and
  // kGreaterOrEqual, and with `order` the place to move from for kAfter and
  // kBefore. Answers 0 with the record in `out`; kKeyNotFound (kEqual) or
  // kEndOfFile (the others) when there is none, `out` then unspecified.
  virtual int Find(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) = 0;
  // 0 when a record has the key value, kKeyNotFound when none has.
  virtual int Exists(int key, std::string_view value) = 0;

  // The outermost Begin Read and End Read around this file's reads: the
  // reads between them belong together (one key's handling, one batch of a
  // scan). What a store reads ahead or keeps open for them ends at EndRead.
  virtual void BeginRead() noexcept {}
  virtual void EndRead() noexcept {}

  // Each its own durable transaction, which also writes the change's history
  // entry; on failure nothing changed and no entry exists. `data` has the
  // record's length, and no load is in progress. Update and Delete answer
  // kChangedByOther when `current` (as read: id, version and bytes) is no
  // longer what the file holds. Insert and Update deliver the record as
  // stored in `out`.
  virtual int Insert(std::string_view data, StoredRecord& out) = 0;
  virtual int Update(const StoredRecord& current, std::string_view data, StoredRecord& out) = 0;
  virtual int Delete(const StoredRecord& current) = 0;

  // A load: one transaction, all or nothing, begun by BeginBulk, which
  // answers the last sequence handed out so far in `lastSequence`; each
  // BulkInsert brings the next id, and CommitBulk the number of records and
  // the last id. Each insert leaves its history entry in the same
  // transaction. `streamed`: the records cannot fail one by one (a copy of a
  // keyed file into an empty one of the same definition), so the store may
  // stream them and answer a failure at a later insert or at the commit.
  // AbandonBulk drops the load (also after a failed commit).
  virtual int BeginBulk(bool streamed, std::int64_t& lastSequence) = 0;
  virtual int BulkInsert(std::int64_t id, std::string_view data) = 0;
  virtual int CommitBulk(std::int64_t count, std::int64_t lastSequence) = 0;
  virtual void AbandonBulk() noexcept = 0;

  // The history entries the query selects, oldest first, each handed to
  // `each`. A file that has had no change since it gained a history has none.
  virtual int ReadHistory(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) = 0;
  // Removes the entries older than `before` (seconds since 1970, UTC) in one
  // transaction; `removed` counts them. No load is in progress.
  virtual int PruneHistory(std::int64_t before, std::int64_t& removed) = 0;

  // What the file's schema holds beside its own objects, read only
  // (schema_audit.h); a store that does not audit its files finds nothing.
  virtual int AuditSchema(std::vector<SchemaFinding>& findings) {
    findings.clear();
    return kOk;
  }

 protected:
  int CheckInChange() const { return changeCheck_ ? changeCheck_() : kOk; }

 private:
  std::function<int()> changeCheck_;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Which file `name` stands for, for sharing one open file between the
  // position blocks that name it: the same string for the same file, by
  // whatever name. Answers why the name cannot be opened, as Open would.
  virtual int Identify(const std::string& name, std::string& identity) = 0;
  // Opens an existing keyed file, named as the caller named it.
  virtual int Open(const std::string& name, std::unique_ptr<StoreFile>& file) = 0;
  // Creates an empty keyed file; kFileExists when the name is taken.
  virtual int Create(const std::string& name, const FileDefinition& definition) = 0;
  // What the schema of the keyed file `name` holds beside the file's own
  // objects (schema_audit.h), read only. By default the file is opened as
  // for any call and its store asked; a store that refuses a file at its
  // open for what its schema holds lists that instead.
  virtual int AuditSchema(const std::string& name, std::vector<SchemaFinding>& findings) {
    std::unique_ptr<StoreFile> file;
    if (int st = Open(name, file); st != kOk) return st;
    return file->AuditSchema(findings);
  }
  // The store's own words for the last refusal it met since this was last
  // asked (by any of its files, on this thread), and forgets them; empty
  // when it noted none. Noted where a store turns its error into a status.
  virtual std::string TakeRefusal() { return {}; }
};

// The stores sign every history entry with `author`.

// The embedded store: one SQLite database per keyed file. What its files ask
// of SQLite is counted in `tally` (store_tally.h).
struct StoreTally;
std::shared_ptr<Backend> MakeSqliteBackend(ChangeAuthor author, std::shared_ptr<StoreTally> tally);

// The observer a record manager's calls that wait tell (record_manager.h),
// shared with the store so that setting it again reaches the connections
// the store has already made.
using SharedWaitObserver = std::shared_ptr<const WaitObserver>;

// Keyed files on a PostgreSQL server, for stations on several machines: the
// server store module, loaded on first use (server_store.h). Its calls that
// wait tell `waits`.
std::shared_ptr<Backend> MakePostgresBackend(ChangeAuthor author, SharedWaitObserver waits);

}  // namespace rm

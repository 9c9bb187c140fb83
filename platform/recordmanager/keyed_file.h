// The record manager's public face beside the call (record_manager.h): what
// a program may do with a keyed file by its name, of either kind (a file of
// the embedded store, or a postgresql:// name on a server). rmutil, the
// fuzzers and the tests reach the stores only through these headers; the
// stores' own headers are private to the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recordmanager/change_history.h"
#include "platform/recordmanager/file_definition.h"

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

// One open keyed file. Position blocks of one process that opened the same
// file may share an object; calls come from one thread at a time.
class KeyedFile {
 public:
  virtual ~KeyedFile() = default;

  virtual const FileDefinition& Definition() const noexcept = 0;
  virtual int PageSize() const noexcept = 0;
  virtual int CountRecords(std::int64_t& count) = 0;

  // Finds a record by key `key`. `value` is the key value for kEqual and
  // kGreaterOrEqual, and with `order` the place to move from for kAfter and
  // kBefore. Answers 0 with the record in `out`; kKeyNotFound (kEqual) or
  // kEndOfFile (the others) when there is none, `out` then unspecified.
  virtual int Find(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) = 0;
  // 0 when a record has the key value, kKeyNotFound when none has.
  virtual int Exists(int key, std::string_view value) = 0;

  // The reads between BeginRead and EndRead (which nest) share one read
  // transaction, begun by the first of them; a change in between ends it
  // first. A store whose every call is a transaction of its own ignores them.
  virtual void BeginRead() noexcept {}
  virtual void EndRead() noexcept {}

  // Each its own durable transaction, which also writes the change's history
  // entry; on failure nothing changed and no entry exists. Update and
  // Delete answer kChangedByOther when `current` (as read: id, version and
  // bytes) is no longer what the file holds. Insert and Update deliver the record as stored in `out`.
  virtual int Insert(std::string_view data, StoredRecord& out) = 0;
  virtual int Update(const StoredRecord& current, std::string_view data, StoredRecord& out) = 0;
  virtual int Delete(const StoredRecord& current) = 0;

  // Many inserts as one transaction, all or nothing, for loading a file: the
  // inserts of BulkInsert become visible, and durable, with CommitBulk.
  // AbandonBulk drops them; destroying the file mid-bulk does the same.
  // Each insert leaves its history entry in the same transaction.
  virtual int BeginBulk() = 0;
  // The same for a load whose records cannot fail one by one (a copy of a
  // keyed file into an empty one of the same definition): a store may then
  // stream them, and a failure may answer at a later BulkInsert or at
  // CommitBulk rather than at the record's own.
  virtual int BeginStreamedBulk() { return BeginBulk(); }
  virtual int BulkInsert(std::string_view data) = 0;
  virtual int CommitBulk() = 0;
  virtual void AbandonBulk() noexcept = 0;

  // The history entries the query selects, oldest first, each handed to
  // `each`. A file that has had no change since it gained a history has none.
  virtual int ReadHistory(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) = 0;
  // Removes the entries older than `before` (seconds since 1970, UTC) in one
  // transaction; `removed` counts them.
  virtual int PruneHistory(std::int64_t before, std::int64_t& removed) = 0;
};

// True for a name of a keyed file on a PostgreSQL server: one that begins
// with postgresql:// or postgres://.
bool IsServerName(std::string_view name);
// Why a server name names no keyed file (no `file`, a bad one, two of
// them), for people; empty when it names one.
std::string ServerNameProblem(std::string_view name);
// The name with any password replaced by "***", for messages and logs: in a
// server name (user:password@, password= or sslpassword= among the
// parameters, their names spelt with % escapes or not), and in a connection
// string of keyword = value pairs given where a name belongs. Any other name
// as it is.
std::string NameForPeople(std::string_view name);

// Creates an empty keyed file where its name points; kFileExists when the
// name is taken.
int CreateKeyedFile(const std::string& name, const FileDefinition& definition);
// Opens an existing keyed file for the work the call does not do (loads,
// copies, the history), its changes signed with `author`.
int OpenKeyedFile(const std::string& name, ChangeAuthor author, std::shared_ptr<KeyedFile>& file);

// The server store is a module of its own, loaded the first time a program
// names a keyed file on a server (a station that works on files never maps
// libpq). Loads it, once per process: later calls answer as the first.
// Empty when it is loaded; otherwise one line for people naming where the
// module was looked for and why it did not load. The server names' Open and
// Create then answer kIoError.
const std::string& LoadServerStore();
// Why the last connection to a server failed in this process, in the
// server's or libpq's words on one line (a certificate refused, no slot
// left, no answer): the call itself can only answer 2. Empty when the last
// connection succeeded, none was tried, or the module is not loaded.
std::string ServerRefusal();

// A consistent copy of a keyed file of the embedded store while stations
// use it (rmutil backup): every page as of one moment, read under a shared
// lock, so that no change is half in the copy. Stations that change the file
// meanwhile wait for the copy as for any other station (and answer 85 beyond
// the wait). The copy is built under a name of its own beside `to` and
// renamed over `to` only when complete and on disk; on failure `to` is as it
// was. It carries the rollback journal whatever `from` had. Before it
// begins, the copies that backups to `to` left behind when they were killed
// are removed: those of processes that no longer exist on this machine,
// never those of a process still running.
struct BackupResult {
  int status = 0;       // a status of record_manager.h
  bool atCopy = false;  // the failure was in writing the copy, not in reading `from`
};
// What a caller learns while the copy is made; either may be left empty.
struct BackupObserver {
  // The copy's name (it has a "-journal" beside it while it is written),
  // before the copy is made: a caller that a signal may end removes both.
  std::function<void(const std::string& building)> building;
  // Pages copied so far, and of how many, after each step of the copy.
  std::function<void(long done, long total)> pages;
};
BackupResult BackupKeyedFile(const std::string& from, const std::string& to, const BackupObserver& observer = {});

}  // namespace rm

// The record manager's public face beside the call (record_manager.h): what
// a tool does with a keyed file by its name, of either kind (a file of the
// embedded store, or a postgresql:// name on a server): create it, load it,
// copy into it, read and prune its history, back it up, count its records.
// rmutil, the fuzzers, the benchmarks and the tests reach the stores only
// through these headers; the stores' interface and the layer above them
// (backend.h, keyed_file.h) are private to the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/recordmanager/change_history.h"
#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/record_manager.h"

namespace rm {

class KeyedFile;
class KeyedFiles;

// True for a name of a keyed file on a PostgreSQL server: one that begins
// with postgresql:// or postgres://.
bool IsServerName(std::string_view name);
// Why a server name names no keyed file (no `file`, a bad one, two of
// them), for people; empty when it names one.
std::string ServerNameProblem(std::string_view name);
// The name with any password replaced by "***", for messages and logs: each
// one libpq would find, read as libpq reads the name, in a server name
// (user:password@, the user part ending at the first '@' or '/';
// password= or sslpassword= among the parameters, their names spelt with %
// escapes or not), in a connection string of keyword = value pairs given
// where a name belongs, and in a database name that is a connection string
// of its own. Everything else as it is.
std::string NameForPeople(std::string_view name);
// `text`, a message about the name (a refusal: libpq's words for a name it
// cannot read quote the password as the name spells it), with each password
// of the name of three characters or more, as spelt and as libpq reads it,
// replaced by "***".
std::string WithoutPasswordsOf(std::string_view name, std::string text);

// Creates an empty keyed file where its name points; kFileExists when the
// name is taken. A file of the embedded store may be read and written by
// whom the umask allows (0666 less the umask), as any new data file.
// `author` names who creates it (a server shows its program as the
// session's application name). When it fails, `refusal`
// (when given) takes the store's own words for why, as the record manager's
// LastRefusal would; empty when the store gave none. A wait for a server is
// told to `waits`, as a record manager's observer is (record_manager.h).
int CreateKeyedFile(const std::string& name, const FileDefinition& definition, ChangeAuthor author = ThisStation(""),
                    std::string* refusal = nullptr, WaitObserver waits = {});

// The number of records of a keyed file, as Stat reports it.
int CountKeyedFileRecords(const std::string& name, std::int64_t& count);

// Many inserts into one keyed file as one transaction: all of them, or
// none. The inserts are signed with the author in the file's history.
// Destroying a load that was not committed abandons it.
class KeyedFileLoad {
 public:
  // Opens the keyed file; the load begins with Begin or BeginCopy. As for
  // CreateKeyedFile, `refusal` takes the store's words when it fails, and
  // `waits` hears of every wait of the load's calls, the Open's included.
  static int Open(const std::string& name, ChangeAuthor author, std::unique_ptr<KeyedFileLoad>& load,
                  std::string* refusal = nullptr, WaitObserver waits = {});
  ~KeyedFileLoad();
  KeyedFileLoad(const KeyedFileLoad&) = delete;
  KeyedFileLoad& operator=(const KeyedFileLoad&) = delete;

  const FileDefinition& Definition() const noexcept;
  // Begins a load of records that may be refused one by one (a duplicate
  // key): Insert returns a status for each. Stations' changes to the file
  // wait for the load (85 beyond the wait).
  int Begin();
  // Begins a copy from a keyed file of the same definition, whose records
  // cannot fail one by one: the store may stream them, and a failure may
  // surface at a later Insert or at Commit.
  int BeginCopy();
  // The records of the file, read inside the load's transaction (so that
  // nothing is added between the count and the load).
  int CountRecords(std::int64_t& count);
  // A status: 0, or why the record was refused (22 for one of another
  // length than the file's records).
  int Insert(std::string_view record);
  // The inserts become visible, and durable, together.
  int Commit();
  // The store's reason for the last of these calls that failed, as the
  // record manager's LastRefusal.
  std::string_view LastRefusal() const noexcept { return refusal_; }

 private:
  KeyedFileLoad(std::shared_ptr<KeyedFiles> files, std::shared_ptr<KeyedFile> file);
  int Answer(int status);
  std::shared_ptr<KeyedFiles> files_;
  std::shared_ptr<KeyedFile> file_;
  std::string refusal_;
};

// A keyed file's change history, to list and to prune (rmutil history).
class KeyedFileHistory {
 public:
  // The pruning is signed with `author` should the store note it. As for
  // KeyedFileLoad, `refusal` and `waits`.
  static int Open(const std::string& name, ChangeAuthor author, std::unique_ptr<KeyedFileHistory>& history,
                  std::string* refusal = nullptr, WaitObserver waits = {});
  ~KeyedFileHistory();
  KeyedFileHistory(const KeyedFileHistory&) = delete;
  KeyedFileHistory& operator=(const KeyedFileHistory&) = delete;

  const FileDefinition& Definition() const noexcept;
  // The entries the query selects, oldest first, each handed to `each`; a
  // file that has had no change since it gained a history has none.
  int Read(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each);
  // Removes the entries older than `before` (seconds since 1970, UTC) in one
  // transaction; `removed` counts them.
  int Prune(std::int64_t before, std::int64_t& removed);
  // As KeyedFileLoad's.
  std::string_view LastRefusal() const noexcept { return refusal_; }

 private:
  KeyedFileHistory(std::shared_ptr<KeyedFiles> files, std::shared_ptr<KeyedFile> file);
  int Answer(int status);
  std::shared_ptr<KeyedFiles> files_;
  std::shared_ptr<KeyedFile> file_;
  std::string refusal_;
};

// The server store is a module of its own, loaded the first time a program
// names a keyed file on a server (a station that works on files never maps
// libpq). Loads it, once per process: later calls return what the first did.
// Empty when it is loaded; otherwise one line for people naming where the
// module was looked for and why it did not load (or that this build has no
// server store). The server names' Open and Create then return kIoError.
const std::string& LoadServerStore();

// A consistent copy of a keyed file of the embedded store while stations
// use it (rmutil backup): every page as of one moment, read under a shared
// lock, so that no change is half in the copy. Stations that change the file
// meanwhile wait for the copy as for any other station (85 beyond
// the wait). The copy is built in a private folder of its own beside `to`
// and renamed over `to` (a link there replaced, not followed) only when
// complete and on disk; on failure `to` is as it was. It has the permission
// bits of `from`, and carries the rollback journal whatever `from` had.
// A stop signal that a program answers with posix::RemoveOnStop removes the
// copy's folder with all it holds. Before it begins, the copies that backups
// to `to` left behind when they were killed are removed: those of processes
// that no longer exist on this machine, never those of a process still
// running, and only folders that a backup of this account's made under that
// very name.
struct BackupResult {
  int status = 0;       // a status of record_manager.h
  bool atCopy = false;  // the failure was in writing the copy, not in reading `from`
};
// What a caller learns while the copy is made; may be left empty.
struct BackupObserver {
  // Pages copied so far, and of how many, after each step of the copy.
  std::function<void(long done, long total)> pages;
};
BackupResult BackupKeyedFile(const std::string& from, const std::string& to, const BackupObserver& observer = {});

}  // namespace rm

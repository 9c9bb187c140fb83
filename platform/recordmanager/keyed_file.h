// The one layer above the stores, private to the record manager: an open
// keyed file whose every call is checked here before its store sees it, and
// the open files shared between the position blocks that name the same file.
// The engine, the tool verbs of keyed_file_tools.h and the library's tests
// reach the stores only through it.
//
// Checked here once for every store:
// - a change brings a record of the record length (22);
// - nothing changes while a load is in progress on the file (85);
// - the name still stands for the file opened, before the change and again
//   inside its transaction where a store has one (StoreFile::SetChangeCheck);
// - a load's inserts and commit come inside a load (8); its ids and count
//   are kept here.
// Comparing a change with the record as read (80) belongs to the change
// statements (keyed_file_sql.h), the same for both stores.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/store_tally.h"

namespace rm {

// One open keyed file. Position blocks of one record manager that opened the
// same file share one; calls come from one thread at a time.
class KeyedFile {
 public:
  // `changing` is raised for as long as a change of the file is under way
  // (KeyedFiles's wait notices read it); none, and the file keeps its own.
  explicit KeyedFile(std::unique_ptr<StoreFile> store, std::shared_ptr<bool> changing = {});
  // A load still in progress is abandoned.
  ~KeyedFile() { AbandonBulk(); }
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

  const FileDefinition& Definition() const noexcept { return store_->Definition(); }
  int PageSize() const noexcept { return store_->PageSize(); }
  bool Usable() noexcept { return store_->Usable(); }
  int CountRecords(std::int64_t& count) { return store_->CountRecords(count); }
  // As StoreFile::Find and Exists.
  int Find(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) {
    return store_->Find(key, how, value, order, out);
  }
  int Exists(int key, std::string_view value) { return store_->Exists(key, value); }

  // The reads between BeginRead and EndRead (which nest) belong together:
  // on a file they share one read transaction, on a server what is read
  // ahead for them. A change in between still commits on its own.
  void BeginRead() noexcept;
  void EndRead() noexcept;

  // Each its own durable transaction with its history entry; on failure
  // nothing changed. Update and Delete return kChangedByOther when `current`
  // (id, version and bytes as read) is no longer what the file holds.
  int Insert(std::string_view data, StoredRecord& out);
  int Update(const StoredRecord& current, std::string_view data, StoredRecord& out);
  int Delete(const StoredRecord& current);

  // Many inserts as one transaction, all or nothing, for loading a file: the
  // inserts of BulkInsert become visible, and durable, with CommitBulk.
  // AbandonBulk drops them; destroying the file mid-load does the same.
  int BeginBulk() { return Begin(false); }
  // The same for a load whose records cannot fail one by one (a copy of a
  // keyed file into an empty one of the same definition): a store may then
  // stream them, and a failure may surface at a later BulkInsert or at
  // CommitBulk rather than at the record's own.
  int BeginStreamedBulk() { return Begin(true); }
  int BulkInsert(std::string_view data);
  int CommitBulk();
  void AbandonBulk() noexcept;

  int ReadHistory(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) {
    return store_->ReadHistory(query, each);
  }
  int PruneHistory(std::int64_t before, std::int64_t& removed);
  int AuditSchema(std::vector<SchemaFinding>& findings) { return store_->AuditSchema(findings); }

 private:
  int Begin(bool streamed);
  // Before every change: the record's length (when it brings one), no load
  // in progress, the file still at its name.
  int ReadyToChange(const std::string_view* data);

  std::unique_ptr<StoreFile> store_;
  std::shared_ptr<bool> changing_;
  int readDepth_ = 0;
  bool loading_ = false;
  std::int64_t lastSequence_ = 0;  // of the load: the id of its last insert
  std::int64_t loaded_ = 0;        // the load's inserts so far
};

// The keyed files of one record manager, by name: each name goes to the
// store it points at (a server name to the server store, any other to the
// embedded one), each store made when first needed, so that a program that
// only ever names files never loads the server store. An Open of a file
// already open (the same file by whatever name, a server file whose
// connection still stands) shares it.
class KeyedFiles {
 public:
  // Every change is signed with `author` in the file's history.
  explicit KeyedFiles(ChangeAuthor author) : author_(std::move(author)) {}
  // Who hears of the calls that wait for a server, files already open
  // included; each notice says whether the waiting call is a change.
  void SetWaitObserver(WaitObserver observer);
  // Opens the file `name` stands for, or shares it when open; a status.
  int Open(const std::string& name, std::shared_ptr<KeyedFile>& file);
  // Creates an empty keyed file; kFileExists when the name is taken.
  int Create(const std::string& name, const FileDefinition& definition);
  // Audits the schema of the keyed file `name` (Backend::AuditSchema).
  int AuditSchema(const std::string& name, std::vector<SchemaFinding>& findings) {
    return StoreFor(name).AuditSchema(name, findings);
  }
  // The stores' own words for their last refusal (Backend::TakeRefusal),
  // the server store's first; taking them forgets them.
  std::string TakeRefusal();
  // What the file store has asked of SQLite for these files so far.
  const StoreTally& FileStoreTally() const noexcept { return *fileTally_; }

 private:
  Backend& StoreFor(const std::string& name);
  ChangeAuthor author_;
  // Each made on first use. The server store keeps its idle sessions for
  // as long as these files live, so a Close and the next Open of a server
  // file reuse the connection.
  std::shared_ptr<Backend> files_, server_;
  std::shared_ptr<WaitObserver> waits_ = std::make_shared<WaitObserver>();
  // Raised while one of these files is being changed (KeyedFile): a store
  // waits the same way for a read and a change, and cannot tell them apart.
  std::shared_ptr<bool> changing_ = std::make_shared<bool>(false);
  std::shared_ptr<StoreTally> fileTally_ = std::make_shared<StoreTally>();
  std::map<std::string, std::weak_ptr<KeyedFile>> open_;  // by the stores' identity
};

// Without an author, the changes are this station's, made by a program
// without a name.
std::shared_ptr<KeyedFiles> MakeKeyedFiles(ChangeAuthor author = ThisStation(""));

}  // namespace rm

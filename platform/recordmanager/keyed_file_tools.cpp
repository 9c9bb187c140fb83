#include "platform/recordmanager/keyed_file_tools.h"

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/record_manager.h"

namespace rm {

int CreateKeyedFile(const std::string& name, const FileDefinition& definition) {
  return MakeKeyedFiles()->Create(name, definition);
}

int CountKeyedFileRecords(const std::string& name, std::int64_t& count) {
  std::shared_ptr<KeyedFile> file;
  if (int st = OpenKeyedFile(name, ThisStation(""), file); st != kOk) return st;
  return file->CountRecords(count);
}

KeyedFileLoad::KeyedFileLoad(std::shared_ptr<KeyedFile> file) : file_(std::move(file)) {}
KeyedFileLoad::~KeyedFileLoad() { file_->AbandonBulk(); }

int KeyedFileLoad::Open(const std::string& name, ChangeAuthor author, std::unique_ptr<KeyedFileLoad>& load) {
  std::shared_ptr<KeyedFile> file;
  if (int st = OpenKeyedFile(name, std::move(author), file); st != kOk) return st;
  load.reset(new KeyedFileLoad(std::move(file)));
  return kOk;
}

const FileDefinition& KeyedFileLoad::Definition() const noexcept { return file_->Definition(); }
int KeyedFileLoad::Begin() { return file_->BeginBulk(); }
int KeyedFileLoad::BeginCopy() { return file_->BeginStreamedBulk(); }
int KeyedFileLoad::CountRecords(std::int64_t& count) { return file_->CountRecords(count); }
int KeyedFileLoad::Insert(std::string_view record) { return file_->BulkInsert(record); }
int KeyedFileLoad::Commit() { return file_->CommitBulk(); }

KeyedFileHistory::KeyedFileHistory(std::shared_ptr<KeyedFile> file) : file_(std::move(file)) {}
KeyedFileHistory::~KeyedFileHistory() = default;

int KeyedFileHistory::Open(const std::string& name, ChangeAuthor author, std::unique_ptr<KeyedFileHistory>& history) {
  std::shared_ptr<KeyedFile> file;
  if (int st = OpenKeyedFile(name, std::move(author), file); st != kOk) return st;
  history.reset(new KeyedFileHistory(std::move(file)));
  return kOk;
}

const FileDefinition& KeyedFileHistory::Definition() const noexcept { return file_->Definition(); }

int KeyedFileHistory::Read(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) {
  return file_->ReadHistory(query, each);
}

int KeyedFileHistory::Prune(std::int64_t before, std::int64_t& removed) { return file_->PruneHistory(before, removed); }

}  // namespace rm

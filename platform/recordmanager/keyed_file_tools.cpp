#include "platform/recordmanager/keyed_file_tools.h"

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/record_manager.h"

namespace rm {
namespace {

// Opens `name` through keyed files of its own, which sign its changes with
// `author`, tell their waits to `waits` and keep the stores' words for a
// refusal for the caller.
int OpenByName(const std::string& name, ChangeAuthor author, WaitObserver waits, std::shared_ptr<KeyedFiles>& files,
               std::shared_ptr<KeyedFile>& file, std::string* refusal) {
  files = MakeKeyedFiles(std::move(author));
  files->SetWaitObserver(std::move(waits));
  const int st = files->Open(name, file);
  if (st != kOk && refusal != nullptr) *refusal = files->TakeRefusal();
  return st;
}

}  // namespace

int CreateKeyedFile(const std::string& name, const FileDefinition& definition, ChangeAuthor author,
                    std::string* refusal, WaitObserver waits) {
  const std::shared_ptr<KeyedFiles> files = MakeKeyedFiles(std::move(author));
  files->SetWaitObserver(std::move(waits));
  const int st = files->Create(name, definition);
  if (st != kOk && refusal != nullptr) *refusal = files->TakeRefusal();
  return st;
}

int CountKeyedFileRecords(const std::string& name, std::int64_t& count) {
  std::shared_ptr<KeyedFiles> files;
  std::shared_ptr<KeyedFile> file;
  if (int st = OpenByName(name, ThisStation(""), {}, files, file, nullptr); st != kOk) return st;
  return file->CountRecords(count);
}

// Words noted while the file opened (a connection tried again, say) belong
// to no call of the caller's.
KeyedFileLoad::KeyedFileLoad(std::shared_ptr<KeyedFiles> files, std::shared_ptr<KeyedFile> file)
    : files_(std::move(files)), file_(std::move(file)) {
  files_->TakeRefusal();
}
KeyedFileLoad::~KeyedFileLoad() { file_->AbandonBulk(); }

int KeyedFileLoad::Open(const std::string& name, ChangeAuthor author, std::unique_ptr<KeyedFileLoad>& load,
                        std::string* refusal, WaitObserver waits) {
  std::shared_ptr<KeyedFiles> files;
  std::shared_ptr<KeyedFile> file;
  if (int st = OpenByName(name, std::move(author), std::move(waits), files, file, refusal); st != kOk) return st;
  load.reset(new KeyedFileLoad(std::move(files), std::move(file)));
  return kOk;
}

// The words are taken only from a call that failed: the stores note them
// only where a failure becomes a status, and nothing else of this thread
// takes them meanwhile.
int KeyedFileLoad::Answer(int status) {
  if (status != kOk) refusal_ = files_->TakeRefusal();
  return status;
}

const FileDefinition& KeyedFileLoad::Definition() const noexcept { return file_->Definition(); }
int KeyedFileLoad::Begin() { return Answer(file_->BeginBulk()); }
int KeyedFileLoad::BeginCopy() { return Answer(file_->BeginStreamedBulk()); }
int KeyedFileLoad::CountRecords(std::int64_t& count) { return Answer(file_->CountRecords(count)); }
int KeyedFileLoad::Insert(std::string_view record) { return Answer(file_->BulkInsert(record)); }
int KeyedFileLoad::Commit() { return Answer(file_->CommitBulk()); }

KeyedFileHistory::KeyedFileHistory(std::shared_ptr<KeyedFiles> files, std::shared_ptr<KeyedFile> file)
    : files_(std::move(files)), file_(std::move(file)) {
  files_->TakeRefusal();
}
KeyedFileHistory::~KeyedFileHistory() = default;

int KeyedFileHistory::Open(const std::string& name, ChangeAuthor author, std::unique_ptr<KeyedFileHistory>& history,
                           std::string* refusal, WaitObserver waits) {
  std::shared_ptr<KeyedFiles> files;
  std::shared_ptr<KeyedFile> file;
  if (int st = OpenByName(name, std::move(author), std::move(waits), files, file, refusal); st != kOk) return st;
  history.reset(new KeyedFileHistory(std::move(files), std::move(file)));
  return kOk;
}

int KeyedFileHistory::Answer(int status) {
  if (status != kOk) refusal_ = files_->TakeRefusal();
  return status;
}

const FileDefinition& KeyedFileHistory::Definition() const noexcept { return file_->Definition(); }

int KeyedFileHistory::Read(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) {
  return Answer(file_->ReadHistory(query, each));
}

int KeyedFileHistory::Prune(std::int64_t before, std::int64_t& removed) {
  return Answer(file_->PruneHistory(before, removed));
}

}  // namespace rm

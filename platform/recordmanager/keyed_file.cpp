#include "platform/recordmanager/keyed_file.h"

#include "platform/recordmanager/keyed_file_tools.h"

namespace rm {
namespace {

// A change of a file under way, from its checks to its commit: what the
// wait notices of its calls say.
class ChangeUnderWay {
 public:
  explicit ChangeUnderWay(bool& changing) noexcept : changing_(changing), before_(changing) { changing_ = true; }
  ~ChangeUnderWay() { changing_ = before_; }
  ChangeUnderWay(const ChangeUnderWay&) = delete;
  ChangeUnderWay& operator=(const ChangeUnderWay&) = delete;

 private:
  bool& changing_;
  bool before_;
};

}  // namespace

KeyedFile::KeyedFile(std::unique_ptr<StoreFile> store, std::shared_ptr<bool> changing)
    : store_(std::move(store)), changing_(changing ? std::move(changing) : std::make_shared<bool>(false)) {
  // Asked again once a change's transaction holds the file: a file moved in
  // at the name between the check before the change and the transaction's
  // start is not written either.
  store_->SetChangeCheck([file = store_.get()] { return file->StillAtName(); });
}

void KeyedFile::BeginRead() noexcept {
  if (readDepth_++ == 0) store_->BeginRead();
}

void KeyedFile::EndRead() noexcept {
  if (readDepth_ > 0 && --readDepth_ == 0) store_->EndRead();
}

int KeyedFile::ReadyToChange(const std::string_view* data) {
  if (data != nullptr && data->size() != static_cast<std::size_t>(Definition().recordLength)) return kDataBufferShort;
  // The load's transaction holds the file: a change beside it would either
  // wait for it (a server) or slip into it (a file).
  if (loading_) return kLocked;
  return store_->StillAtName();
}

int KeyedFile::Insert(std::string_view data, StoredRecord& out) {
  const ChangeUnderWay change(*changing_);
  if (int st = ReadyToChange(&data); st != kOk) return st;
  return store_->Insert(data, out);
}

int KeyedFile::Update(const StoredRecord& current, std::string_view data, StoredRecord& out) {
  const ChangeUnderWay change(*changing_);
  if (int st = ReadyToChange(&data); st != kOk) return st;
  return store_->Update(current, data, out);
}

int KeyedFile::Delete(const StoredRecord& current) {
  const ChangeUnderWay change(*changing_);
  if (int st = ReadyToChange(nullptr); st != kOk) return st;
  return store_->Delete(current);
}

int KeyedFile::PruneHistory(std::int64_t before, std::int64_t& removed) {
  removed = 0;
  const ChangeUnderWay change(*changing_);
  if (int st = ReadyToChange(nullptr); st != kOk) return st;
  return store_->PruneHistory(before, removed);
}

int KeyedFile::Begin(bool streamed) {
  const ChangeUnderWay change(*changing_);
  if (int st = ReadyToChange(nullptr); st != kOk) return st;
  std::int64_t last = 0;
  if (int st = store_->BeginBulk(streamed, last); st != kOk) return st;
  loading_ = true;
  lastSequence_ = last;
  loaded_ = 0;
  return kOk;
}

int KeyedFile::BulkInsert(std::string_view data) {
  if (!loading_) return kNoCurrentRecord;
  const ChangeUnderWay change(*changing_);
  if (data.size() != static_cast<std::size_t>(Definition().recordLength)) return kDataBufferShort;
  // The id is also the insertion sequence of every duplicates key.
  if (int st = store_->BulkInsert(lastSequence_ + 1, data); st != kOk) return st;
  ++lastSequence_;
  ++loaded_;
  return kOk;
}

int KeyedFile::CommitBulk() {
  if (!loading_) return kNoCurrentRecord;
  const ChangeUnderWay change(*changing_);
  const int st = store_->CommitBulk(loaded_, lastSequence_);
  if (st != kOk) store_->AbandonBulk();
  loading_ = false;
  return st;
}

void KeyedFile::AbandonBulk() noexcept {
  if (!loading_) return;
  loading_ = false;
  store_->AbandonBulk();
}

Backend& KeyedFiles::StoreFor(const std::string& name) {
  const bool server = IsServerName(name);
  std::shared_ptr<Backend>& store = server ? server_ : files_;
  if (!store) store = server ? MakePostgresBackend(author_, waits_) : MakeSqliteBackend(author_, fileTally_);
  return *store;
}

int KeyedFiles::Open(const std::string& name, std::shared_ptr<KeyedFile>& file) {
  Backend& store = StoreFor(name);
  std::string identity;
  if (int st = store.Identify(name, identity); st != kOk) return st;
  identity.insert(0, IsServerName(name) ? "server " : "file ");
  std::erase_if(open_, [](const auto& entry) { return entry.second.expired(); });
  if (auto it = open_.find(identity); it != open_.end()) {
    std::shared_ptr<KeyedFile> shared = it->second.lock();
    // A server file whose connection failed stays with the blocks that
    // still hold it (their calls return kIoError); a new Open connects again.
    if (shared->Usable()) {
      file = std::move(shared);
      return kOk;
    }
  }
  std::unique_ptr<StoreFile> opened;
  if (int st = store.Open(name, opened); st != kOk) return st;
  file = std::make_shared<KeyedFile>(std::move(opened), changing_);
  open_[identity] = file;
  return kOk;
}

int KeyedFiles::Create(const std::string& name, const FileDefinition& definition) {
  const ChangeUnderWay change(*changing_);
  return StoreFor(name).Create(name, definition);
}

void KeyedFiles::SetWaitObserver(WaitObserver observer) {
  if (!observer) {
    *waits_ = nullptr;
    return;
  }
  *waits_ = [observer = std::move(observer), changing = changing_](const WaitNotice& told) {
    WaitNotice notice = told;
    notice.call = *changing ? WaitNotice::Call::kChange : WaitNotice::Call::kRead;
    observer(notice);
  };
}

std::string KeyedFiles::TakeRefusal() {
  std::string file = files_ ? files_->TakeRefusal() : std::string();
  std::string server = server_ ? server_->TakeRefusal() : std::string();
  return server.empty() ? file : server;
}

std::shared_ptr<KeyedFiles> MakeKeyedFiles(ChangeAuthor author) {
  return std::make_shared<KeyedFiles>(std::move(author));
}

}  // namespace rm

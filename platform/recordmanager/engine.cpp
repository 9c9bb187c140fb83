#include "platform/recordmanager/engine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/recordmanager/position_table.h"

namespace rm {
namespace {

// The file name of an Open: the key buffer up to a NUL, without the blanks
// that pad a fixed-width name field.
std::string FileName(const std::string& keyBuffer) {
  std::string name = keyBuffer.substr(0, keyBuffer.find('\0'));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

class Engine final : public RecordManager {
 public:
  explicit Engine(std::shared_ptr<KeyedFiles> files) : files_(std::move(files)) {}
  ~Engine() override { EndReads(); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void Call(std::int16_t& operation, std::int16_t& status, std::span<char> positionBlock, std::span<char> data,
            std::int16_t& dataLength, std::string& keyBuffer, std::int16_t& keyNumber) override {
    // Checked here too: rmutil and the benchmarks call the engine without
    // RecordManagerCall, which checks it first.
    if (positionBlock.size() < static_cast<std::size_t>(kPositionBlockSize)) {
      status = kPositionBlockShort;
      refusal_.clear();
      return;
    }
    // Words a store noted outside this manager's calls are not this call's.
    files_->TakeRefusal();
    status = static_cast<std::int16_t>(Dispatch(operation, positionBlock, data, dataLength, keyBuffer, keyNumber));
    std::string refusal = files_->TakeRefusal();
    if (status != kOk) refusal_ = std::move(refusal);
  }

  std::string_view LastRefusal() const override { return refusal_; }
  void SetWaitObserver(WaitObserver observer) override { files_->SetWaitObserver(std::move(observer)); }
  const KeyedFiles& Files() const noexcept { return *files_; }

 private:
  int Dispatch(std::int16_t operation, std::span<char> block, std::span<char> data, std::int16_t& dataLength,
               std::string& keyBuffer, std::int16_t keyNumber);
  int Open(std::span<char> block, const std::string& keyBuffer, std::int16_t mode);
  int Get(Cursor& c, Seek how, int key, std::span<char> data, std::int16_t& dataLength, std::string& keyBuffer);
  int Stat(Cursor& c, std::span<char> data, std::int16_t& dataLength);
  int Insert(Cursor& c, std::span<char> data, std::int16_t dataLength);
  int Update(Cursor& c, std::span<char> data, std::int16_t dataLength);
  int Delete(Cursor& c);
  int KeyOnly(Cursor& c, int key, const std::string& keyBuffer);
  // Within Begin Read and End Read: the file joins the reads when first read.
  void JoinReads(const std::shared_ptr<KeyedFile>& file);
  void EndReads() noexcept;

  // The caller's key value for a search: the key buffer cut or padded with
  // blanks to the key's length.
  std::string_view SearchValue(const Cursor& c, int key, const std::string& keyBuffer);

  std::shared_ptr<KeyedFiles> files_;
  PositionTable positions_;
  std::string searchValue_;
  std::string refusal_;
  int readDepth_ = 0;
  // The files read since the outermost Begin Read; held until its End Read
  // even when their blocks are closed meanwhile.
  std::vector<std::shared_ptr<KeyedFile>> reading_;
};

// The usable size of the data buffer: the caller's span, no more than the
// data length says.
std::size_t Capacity(std::span<char> data, std::int16_t dataLength) {
  return std::min(data.size(), static_cast<std::size_t>(std::max<std::int16_t>(dataLength, 0)));
}

int Engine::Dispatch(std::int16_t operation, std::span<char> block, std::span<char> data, std::int16_t& dataLength,
                     std::string& keyBuffer, std::int16_t keyNumber) {
  switch (operation) {
    case kOpen:
      return Open(block, keyBuffer, keyNumber);
    case kBeginRead:
      ++readDepth_;
      return kOk;
    case kEndRead:
      if (readDepth_ > 0 && --readDepth_ == 0) EndReads();
      return kOk;
    case kClose: case kInsert: case kUpdate: case kDelete: case kGetEqual: case kGetNext: case kGetPrevious:
    case kGetGreaterOrEqual: case kGetFirst: case kGetLast: case kStat: case kGetEqualKeyOnly:
      break;
    default:
      return kUnknownOperation;
  }
  Cursor* c = positions_.Find(block);
  if (c == nullptr) return kNotOpen;
  if (readDepth_ > 0) JoinReads(c->file);
  switch (operation) {
    case kClose: positions_.Release(block); return kOk;
    case kInsert: return Insert(*c, data, dataLength);
    case kUpdate: return Update(*c, data, dataLength);
    case kDelete: return Delete(*c);
    case kStat: return Stat(*c, data, dataLength);
    case kGetEqualKeyOnly: return KeyOnly(*c, keyNumber, keyBuffer);
    case kGetEqual: return Get(*c, Seek::kEqual, keyNumber, data, dataLength, keyBuffer);
    case kGetGreaterOrEqual: return Get(*c, Seek::kGreaterOrEqual, keyNumber, data, dataLength, keyBuffer);
    case kGetFirst: return Get(*c, Seek::kFirst, keyNumber, data, dataLength, keyBuffer);
    case kGetLast: return Get(*c, Seek::kLast, keyNumber, data, dataLength, keyBuffer);
    case kGetNext: return Get(*c, Seek::kAfter, keyNumber, data, dataLength, keyBuffer);
    case kGetPrevious: return Get(*c, Seek::kBefore, keyNumber, data, dataLength, keyBuffer);
    default: return kUnknownOperation;
  }
}

void Engine::JoinReads(const std::shared_ptr<KeyedFile>& file) {
  if (std::find(reading_.begin(), reading_.end(), file) != reading_.end()) return;
  file->BeginRead();
  reading_.push_back(file);
}

void Engine::EndReads() noexcept {
  for (const auto& file : reading_) file->EndRead();
  reading_.clear();
}

int Engine::Open(std::span<char> block, const std::string& keyBuffer, std::int16_t mode) {
  // Only the normal open mode is known here.
  if (mode != 0) return kUnknownOperation;
  const std::string name = FileName(keyBuffer);
  if (name.empty()) return kFileNotFound;
  // A block opened again without a Close gives up its old file first.
  positions_.Release(block);
  auto cursor = std::make_unique<Cursor>();
  if (int st = files_->Open(name, cursor->file); st != kOk) return st;
  positions_.Bind(block, std::move(cursor));
  return kOk;
}

std::string_view Engine::SearchValue(const Cursor& c, int key, const std::string& keyBuffer) {
  const std::size_t length = static_cast<std::size_t>(c.file->Definition().keys[static_cast<std::size_t>(key)].length);
  if (keyBuffer.size() >= length) return std::string_view(keyBuffer).substr(0, length);
  searchValue_.assign(keyBuffer);
  searchValue_.resize(length, ' ');
  return searchValue_;
}

int Engine::Get(Cursor& c, Seek how, int key, std::span<char> data, std::int16_t& dataLength,
                std::string& keyBuffer) {
  const FileDefinition& definition = c.file->Definition();
  if (key < 0 || static_cast<std::size_t>(key) >= definition.keys.size()) return kBadKeyNumber;
  const std::size_t length = static_cast<std::size_t>(definition.recordLength);
  if (Capacity(data, dataLength) < length) return kDataBufferShort;

  std::string_view value;
  std::int64_t order = 0;
  if (how == Seek::kEqual || how == Seek::kGreaterOrEqual) {
    value = SearchValue(c, key, keyBuffer);
  } else if (how == Seek::kAfter || how == Seek::kBefore) {
    if (!c.hasPosition) {
      // With nothing in the file there is nothing to be positioned on: the
      // end of the file is the truer answer, and lets a list show empty.
      std::int64_t count = 0;
      if (int st = c.file->CountRecords(count); st != kOk) return st;
      return count == 0 ? kEndOfFile : kNoCurrentRecord;
    }
    // The place is the current record's, not an index cursor's, so the key
    // number may change from one call to the next.
    value = KeyValue(definition, key, c.current.data);
    order = c.current.order[static_cast<std::size_t>(key)];
  }
  // A failed Get leaves the position as it was: the record lands in scratch
  // and becomes current only on success.
  if (int st = c.file->Find(key, how, value, order, c.scratch); st != kOk) return st;
  std::swap(c.current, c.scratch);
  c.hasPosition = c.hasRecord = true;
  std::memcpy(data.data(), c.current.data.data(), length);
  dataLength = static_cast<std::int16_t>(length);
  keyBuffer.assign(KeyValue(definition, key, c.current.data));
  return kOk;
}

int Engine::KeyOnly(Cursor& c, int key, const std::string& keyBuffer) {
  if (key < 0 || static_cast<std::size_t>(key) >= c.file->Definition().keys.size()) return kBadKeyNumber;
  return c.file->Exists(key, SearchValue(c, key, keyBuffer));
}

int Engine::Stat(Cursor& c, std::span<char> data, std::int16_t& dataLength) {
  const std::size_t capacity = Capacity(data, dataLength);
  if (capacity < static_cast<std::size_t>(kStatHeaderLength)) return kDataBufferShort;
  std::int64_t count = 0;
  if (int st = c.file->CountRecords(count); st != kOk) return st;
  Statistics stat;
  stat.definition = c.file->Definition();
  stat.pageSize = c.file->PageSize();
  stat.keyCount = static_cast<int>(stat.definition.keys.size());
  stat.recordCount = static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 0, UINT32_MAX));
  dataLength = static_cast<std::int16_t>(EncodeStat(stat, data.first(capacity)));
  return kOk;
}

int Engine::Insert(Cursor& c, std::span<char> data, std::int16_t dataLength) {
  const std::size_t length = static_cast<std::size_t>(c.file->Definition().recordLength);
  if (Capacity(data, dataLength) < length) return kDataBufferShort;
  if (int st = c.file->Insert(std::string_view(data.data(), length), c.scratch); st != kOk) return st;
  // The new record becomes current, so that it can be updated or deleted
  // without reading it back.
  std::swap(c.current, c.scratch);
  c.hasPosition = c.hasRecord = true;
  return kOk;
}

int Engine::Update(Cursor& c, std::span<char> data, std::int16_t dataLength) {
  if (!c.hasRecord) return kNoCurrentRecord;
  const std::size_t length = static_cast<std::size_t>(c.file->Definition().recordLength);
  if (Capacity(data, dataLength) < length) return kDataBufferShort;
  if (int st = c.file->Update(c.current, std::string_view(data.data(), length), c.scratch); st != kOk) return st;
  std::swap(c.current, c.scratch);
  return kOk;
}

int Engine::Delete(Cursor& c) {
  if (!c.hasRecord) return kNoCurrentRecord;
  if (int st = c.file->Delete(c.current); st != kOk) return st;
  // The deleted record's place stays, so that Get Next and Get Previous go
  // on from where it stood; there is no record left to update or delete.
  c.hasRecord = false;
  return kOk;
}

}  // namespace

std::unique_ptr<RecordManager> MakeRecordManager(std::shared_ptr<KeyedFiles> files) {
  return std::make_unique<Engine>(std::move(files));
}

const KeyedFiles* FilesOf(const RecordManager& manager) noexcept {
  const auto* engine = dynamic_cast<const Engine*>(&manager);
  return engine != nullptr ? &engine->Files() : nullptr;
}

}  // namespace rm

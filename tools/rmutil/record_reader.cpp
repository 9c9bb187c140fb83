#include "tools/rmutil/record_reader.h"

#include <algorithm>
#include <utility>

#include "platform/recordmanager/keyed_file_tools.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/wait_message.h"

namespace rmutil {
namespace {

// Room for the Stat header and the most keys a file may have.
constexpr std::size_t kStatBuffer = rm::kStatHeaderLength + rm::kStatKeyLength * rm::kMaxKeys;

constexpr std::size_t kBatchRecords = 1000;
constexpr std::size_t kBatchBytes = 1 << 20;

}  // namespace

std::string StatusText(int status, const std::string& file, std::string_view refusal) {
  // A connection the server refused (46: the role, its password or its
  // certificate), or that found no server (2), says why in the server's or
  // libpq's words, as a file refused for what its schema holds (30) says
  // what was found. Any other status of a server says all there is to say
  // by itself (a file not there, a key not found).
  const bool connection = status == rm::kIoError || status == rm::kAccessDenied || status == rm::kNotKeyedFile;
  if (connection && !refusal.empty() && rm::IsServerName(file)) {
    // A connection the server ended says so itself: it had been made.
    const bool ended = refusal.starts_with(rm::kConnectionEnded);
    const std::string what = status != rm::kIoError ? std::string(rm::StatusMeaning(status)) + ": "
                             : ended               ? std::string()
                                                   : "cannot connect to the server: ";
    return what + std::string(refusal) + " (status " + std::to_string(status) + ")";
  }
  return std::string(rm::StatusMeaning(status)) + " (status " + std::to_string(status) + ")";
}

RecordReader::RecordReader(const std::string& file, rm::ChangeAuthor author)
    : RecordReader(file, rm::MakeRecordManager(std::move(author))) {}

RecordReader::RecordReader(const std::string& file, std::unique_ptr<rm::RecordManager> manager)
    : file_(file),
      manager_(std::move(manager)),
      data_(kStatBuffer, ' '),
      keyBuffer_(file),
      calls_(manager_.get(), block_, data_, keyBuffer_) {
  block_.fill(' ');
  manager_->SetWaitObserver(WaitsOnStandardError());
  // The open's reads and the Stat as one read.
  Call(rm::kBeginRead, 0);
  int st = Call(rm::kOpen, 0);
  if (st == rm::kOk) {
    keyBuffer_.assign(64, ' ');
    st = Call(rm::kStat, 0);
  }
  Call(rm::kEndRead, 0);
  if (st != rm::kOk) throw Failure(file + ": " + StatusText(st, file, manager_->LastRefusal()));
  const rm::Statistics stat = rm::DecodeStat(std::span<const char>(data_).first(calls_.Delivered()));
  definition_ = stat.definition;
  pageSize_ = stat.pageSize;
  count_ = stat.recordCount;
  // From here on the buffer holds a record.
  data_.assign(static_cast<std::size_t>(definition_.recordLength), ' ');
  calls_ = RecordManagerHandle(manager_.get(), block_, data_, keyBuffer_);
}

RecordReader::~RecordReader() { Call(rm::kClose, 0); }

bool RecordReader::First(int key) {
  atEnd_ = false;
  failed_ = rm::kOk;
  return ReadBatch(rm::kGetFirst, key);
}

bool RecordReader::Next(int key) {
  if (++at_ < batchRecords_) return true;
  return ReadBatch(rm::kGetNext, key);
}

bool RecordReader::ReadBatch(std::int16_t operation, int key) {
  const std::size_t length = data_.size();
  const std::size_t most = std::max<std::size_t>(1, std::min(kBatchRecords, kBatchBytes / length));
  batch_.resize(most * length);
  batchRecords_ = at_ = 0;
  if (!atEnd_ && failed_ == rm::kOk) {
    Call(rm::kBeginRead, 0);
    for (; batchRecords_ < most; operation = rm::kGetNext) {
      const int st = Call(operation, static_cast<std::int16_t>(key));
      if (st != rm::kOk) {
        atEnd_ = st == rm::kEndOfFile;
        failed_ = atEnd_ ? rm::kOk : st;
        // Kept past the End Read, which may note words of its own.
        if (!atEnd_) refusal_ = manager_->LastRefusal();
        break;
      }
      std::copy(data_.begin(), data_.end(), batch_.begin() + static_cast<std::ptrdiff_t>(batchRecords_++ * length));
    }
    Call(rm::kEndRead, 0);
  }
  if (batchRecords_ > 0) return true;
  if (failed_ == rm::kOk) return false;
  if (failed_ == rm::kBadKeyNumber)
    throw Failure(file_ + ": key " + std::to_string(key) + " is not defined for the file");
  throw Failure(file_ + ": " + StatusText(failed_, file_, refusal_));
}

}  // namespace rmutil

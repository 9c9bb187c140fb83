#include "tools/rmutil/record_reader.h"

#include "tools/rmutil/failure.h"

namespace rmutil {
namespace {

unsigned Get16(const std::vector<char>& d, std::size_t at) {
  return static_cast<unsigned char>(d[at]) | static_cast<unsigned>(static_cast<unsigned char>(d[at + 1])) << 8;
}

// Room for the Stat header and the most keys a file may have.
constexpr std::size_t kStatBuffer = 10 + 6 * rm::kMaxKeys;

}  // namespace

std::string StatusText(int status) {
  return std::string(rm::StatusMeaning(status)) + " (status " + std::to_string(status) + ")";
}

RecordReader::RecordReader(const std::string& file) : file_(file), manager_(rm::MakeRecordManager()) {
  block_.fill(' ');
  data_.assign(kStatBuffer, ' ');
  keyBuffer_ = file;
  if (int st = Call(rm::kOpen, 0); st != rm::kOk) throw Failure(file + ": " + StatusText(st));
  keyBuffer_.assign(64, ' ');
  if (int st = Call(rm::kStat, 0); st != rm::kOk) throw Failure(file + ": " + StatusText(st));
  definition_.recordLength = static_cast<int>(Get16(data_, 0));
  pageSize_ = static_cast<int>(Get16(data_, 2));
  const unsigned keys = Get16(data_, 4);
  count_ = Get16(data_, 6) | static_cast<std::uint32_t>(Get16(data_, 8)) << 16;
  for (unsigned k = 0; k < keys; ++k) {
    const std::size_t at = 10 + 6 * k;
    definition_.keys.push_back(
        {static_cast<int>(Get16(data_, at)), static_cast<int>(Get16(data_, at + 2)), Get16(data_, at + 4) == 1});
  }
  data_.assign(static_cast<std::size_t>(definition_.recordLength), ' ');
}

RecordReader::~RecordReader() { Call(rm::kClose, 0); }

int RecordReader::Call(std::int16_t operation, std::int16_t keyNumber) {
  std::int16_t status = 0;
  std::int16_t length = static_cast<std::int16_t>(data_.size());
  manager_->Call(operation, status, block_, data_, length, keyBuffer_, keyNumber);
  return status;
}

bool RecordReader::Read(std::int16_t operation, int key) {
  const int st = Call(operation, static_cast<std::int16_t>(key));
  if (st == rm::kOk) return true;
  if (st == rm::kEndOfFile) return false;
  if (st == rm::kBadKeyNumber) throw Failure(file_ + ": key " + std::to_string(key) + " is not defined for the file");
  throw Failure(file_ + ": " + StatusText(st));
}

}  // namespace rmutil

#include "NA/storage/address_file.h"

#include <algorithm>
#include <span>

#include "NA/flow/transfer_request.h"

void AddressFile::Call(std::int16_t operation) { ctx_.FileStatus = calls_.Call(operation, kCustNoKey); }

void AddressFile::KeyFromCustNo() { KeyBuffer = LeftJustify(current_.CustNo, kCustNoWidth); }

void AddressFile::CopyRecordToCurrent() {
  auto fields = current_.Fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const RecordField& f = kShippingAddressFields[i];
    fields[i]->assign(RecordBuffer.data() + f.offset, f.width);
  }
}

void AddressFile::CopyCurrentToRecord(bool withCustNo) {
  auto fields = current_.Fields();
  for (std::size_t i = withCustNo ? 0 : 1; i < fields.size(); ++i) {
    const RecordField& f = kShippingAddressFields[i];
    const std::string value = LeftJustify(*fields[i], f.width);
    std::copy(value.begin(), value.end(), RecordBuffer.begin() + f.offset);
  }
}

void AddressFile::CountAddresses() {
  // The open's reads and the Stat as one read of the file.
  RecordManagerReadScope reads(manager_);
  std::array<char, rm::kPositionBlockSize> position;
  position.fill(' ');
  std::array<char, kShippingAddressLength> statistics{};
  std::string key = ctx_.AddressFileName;
  RecordManagerHandle count(manager_, position, statistics, key);

  ctx_.FileStatus = count.Call(rm::kOpen);
  if (ctx_.FileStatus != rm::kOk) FailToStatus(ctx_, "NA3358");

  key = std::string(64, ' ');
  ctx_.FileStatus = count.Call(rm::kStat);
  if (ctx_.FileStatus != rm::kOk) FailToStatus(ctx_, "NA3364");

  // The suite keeps a 16-bit count: a file of more records wraps round.
  const rm::Statistics stat = rm::DecodeStat(std::span<const char>(statistics).first(count.Delivered()));
  ctx_.AddressCount = static_cast<std::int16_t>(static_cast<std::uint16_t>(stat.recordCount & 0xffff));

  ctx_.FileStatus = count.Call(rm::kClose);
  if (ctx_.FileStatus != rm::kOk) FailToStatus(ctx_, "NA13677");
}

void AddressFile::OpenAddressFile() {
  RecordBuffer.fill(' ');
  AddressPosition.fill(' ');
  KeyBuffer = ctx_.AddressFileName;
  Call(rm::kOpen);
  if (ctx_.FileStatus != rm::kOk) FailToStatus(ctx_, "NA3358");
}

void AddressFile::ReadAddress() {
  KeyFromCustNo();
  Call(rm::kGetEqual);
  if (ctx_.FileStatus != rm::kOk) FailToStatus(ctx_, "NA3364");
  CopyRecordToCurrent();
}

void AddressFile::ReadNextAddress() {
  // Get Next, then the record again by its key (or Get First): one read.
  RecordManagerReadScope reads(manager_);
  KeyFromCustNo();
  Call(rm::kGetNext);
  if (ctx_.FileStatus == rm::kEndOfFile) {
    // The file is read as a cycle: after the last record comes the first.
    Call(rm::kGetFirst);
    if (ctx_.FileStatus != rm::kOk) FailToStatus(ctx_, "NA3593");
    CopyRecordToCurrent();
    return;
  }
  if (ctx_.FileStatus != rm::kOk) FailToStatus(ctx_, "NA3583");
  CopyRecordToCurrent();
  ReadAddress();
}

bool AddressFile::AddressExists() {
  KeyFromCustNo();
  Call(rm::kGetEqualKeyOnly);
  if (ctx_.FileStatus != rm::kOk && ctx_.FileStatus != rm::kKeyNotFound) FailToStatus(ctx_, "NA3608");
  return ctx_.FileStatus == rm::kOk;
}

void AddressFile::UpdateAddress() {
  // CustNo and the key buffer stay as the last read left them: an update never
  // changes a record's customer number.
  CopyCurrentToRecord(false);
  Call(rm::kUpdate);
  if (ctx_.FileStatus != rm::kOk) FailToStatus(ctx_, "NA3629");
}

bool AddressFile::TryInsertAddress() {
  KeyBuffer = std::string(kCustNoWidth, ' ');
  CopyCurrentToRecord(true);
  Call(rm::kInsert);
  return ctx_.FileStatus == rm::kOk || NoteFailure(ctx_, "NA3639");
}

bool AddressFile::TryDeleteAddress() {
  Call(rm::kDelete);
  return ctx_.FileStatus == rm::kOk || NoteFailure(ctx_, "NA3653");
}

bool AddressFile::ReadAddressAtOrAfter() {
  RecordManagerReadScope reads(manager_);
  // Past the last key the search starts once more from the beginning of the
  // key order; when that finds nothing either, the file holds no record, and
  // searching again would never end.
  for (int attempt = 0;; ++attempt) {
    KeyFromCustNo();
    Call(rm::kGetGreaterOrEqual);
    if (ctx_.FileStatus == rm::kEndOfFile) {
      current_.CustNo = std::string(kCustNoWidth, ' ');
      if (attempt == 0) continue;
      return false;
    }
    if (ctx_.FileStatus != rm::kOk) FailToStatus(ctx_, "NA3668");
    CopyRecordToCurrent();
    return true;
  }
}

void AddressFile::CloseAddressFile() {
  Call(rm::kClose);
  if (ctx_.FileStatus != rm::kOk) FailToStatus(ctx_, "NA3677");
}

// The lookup window's calls into the record manager. Every call goes through
// the window's own position block, record buffer and search key, so the
// caller's handle on the address file is never disturbed.
#include "LU/window.h"
#include "NA/storage/record_manager_call.h"

namespace lu {

bool LookupWindow::Open(const std::string& fileName) {
  state_.positionBlock.fill(' ');
  state_.SearchKey = fileName;
  std::int16_t operation = rm::kOpen;
  std::int16_t status = rm::kOk;
  std::int16_t dataLength = kShippingAddressLength;
  std::int16_t openMode = 0;
  RecordManagerCall(env_.manager, operation, status, state_.positionBlock, state_.RecordBuffer, dataLength,
                    state_.SearchKey, openMode);
  return Succeeded(status);
}

bool LookupWindow::Close() {
  reads_.reset();
  std::int16_t operation = rm::kClose;
  std::int16_t status = rm::kOk;
  std::int16_t dataLength = kShippingAddressLength;
  std::int16_t keyNumber = kAbbrevNameKey;
  RecordManagerCall(env_.manager, operation, status, state_.positionBlock, state_.RecordBuffer, dataLength,
                    state_.SearchKey, keyNumber);
  return Succeeded(status);
}

bool LookupWindow::Read(std::int16_t operation) {
  // The first read of a key's handling begins the key's one read of the
  // file; the key loop ends it before it waits again.
  if (!reads_) reads_.emplace(env_.manager);
  // The record manager writes the length it delivered back into the data
  // length, so it is set again before every call, as is the status.
  std::int16_t status = rm::kOk;
  std::int16_t dataLength = kShippingAddressLength;
  std::int16_t keyNumber = kAbbrevNameKey;
  RecordManagerCall(env_.manager, operation, status, state_.positionBlock, state_.RecordBuffer, dataLength,
                    state_.SearchKey, keyNumber);
  if (status == rm::kOk) return true;
  if (status == rm::kEndOfFile) return false;
  Succeeded(status);
  throw ReadFailure{};
}

bool LookupWindow::Succeeded(std::int16_t status) {
  if (status != rm::kOk) env_.failedStatus = status;
  return status == rm::kOk;
}

int LookupWindow::SkipRecords(std::int16_t operation, int times) {
  int moved = 0;
  while (moved < times && Read(operation)) ++moved;
  return moved;
}

}  // namespace lu

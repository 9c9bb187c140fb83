// The lookup window's calls into the record manager. Every call goes through
// the window's own position block, record buffer and search key, so the
// caller's handle on the address file is never disturbed.
#include "LU/window.h"

namespace lu {

bool LookupWindow::Open(const std::string& fileName) {
  state_.positionBlock.fill(' ');
  state_.SearchKey = fileName;
  return Succeeded(calls_.Call(rm::kOpen));
}

bool LookupWindow::Close() {
  reads_.reset();
  return Succeeded(calls_.Call(rm::kClose, kAbbrevNameKey));
}

bool LookupWindow::Read(std::int16_t operation) {
  // The first read of a key's handling begins the key's one read of the
  // file; the key loop ends it before it waits again.
  if (!reads_) reads_.emplace(env_.manager);
  const std::int16_t status = calls_.Call(operation, kAbbrevNameKey);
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

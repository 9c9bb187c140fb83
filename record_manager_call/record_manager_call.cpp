#include "record_manager_call/record_manager_call.h"

#include <algorithm>
#include <array>

void RecordManagerCall(rm::RecordManager* manager, std::int16_t& operation, std::int16_t& status,
                       std::span<char> positionBlock, std::span<char> data, std::int16_t& dataLength,
                       std::string& keyBuffer, std::int16_t& keyNumber) {
  if (manager == nullptr) {
    status = rm::kNoRecordManager;
    return;
  }
  if (positionBlock.size() < static_cast<std::size_t>(rm::kPositionBlockSize)) {
    status = rm::kPositionBlockShort;
    return;
  }
  manager->Call(operation, status, positionBlock, data, dataLength, keyBuffer, keyNumber);
}

std::int16_t RecordManagerHandle::Call(std::int16_t operation, std::int16_t keyNumber, std::int16_t dataLength) {
  // The record manager may write into each of its arguments: the handle's
  // operation and key number are copies, the status starts at 0.
  std::int16_t status = rm::kOk;
  dataLength_ = dataLength;
  RecordManagerCall(manager_, operation, status, positionBlock_, data_, dataLength_, *keyBuffer_, keyNumber);
  return status;
}

std::size_t RecordManagerHandle::Delivered() const {
  return static_cast<std::size_t>(std::clamp<int>(dataLength_, 0, static_cast<int>(data_.size())));
}

RecordManagerReadScope::RecordManagerReadScope(rm::RecordManager* manager) : manager_(manager) {
  Call(rm::kBeginRead);
}

RecordManagerReadScope::~RecordManagerReadScope() { Call(rm::kEndRead); }

void RecordManagerReadScope::Call(std::int16_t operation) noexcept {
  // Begin Read and End Read take no file and return 0; the block is there
  // for the call's check of its length.
  std::array<char, rm::kPositionBlockSize> block{};
  std::string key;
  RecordManagerHandle(manager_, block, {}, key).Call(operation);
}

// RecordManagerCall: the programs' one way into the record manager, and the
// handle through which each of them makes it on its own buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/recordmanager/record_manager.h"

// Passes the call to `manager`, except that `status` is set without reaching
// it to 20 (kNoRecordManager) for a null `manager` and to 23
// (kPositionBlockShort) for a position block shorter than 128 bytes.
void RecordManagerCall(rm::RecordManager* manager, std::int16_t& operation, std::int16_t& status,
                       std::span<char> positionBlock, std::span<char> data, std::int16_t& dataLength,
                       std::string& keyBuffer, std::int16_t& keyNumber);

// A position block with the data buffer and key buffer that its calls use, as
// a program holds them for a file it has open. The buffers stay the caller's
// (a program names them in its own terms); the handle makes each call on them
// through RecordManagerCall and returns its status. A call's data length is
// the whole data buffer unless the caller gives one; the length the call gave
// back is kept for the caller to read.
class RecordManagerHandle {
 public:
  RecordManagerHandle(rm::RecordManager* manager, std::span<char> positionBlock, std::span<char> data,
                      std::string& keyBuffer)
      : manager_(manager), positionBlock_(positionBlock), data_(data), keyBuffer_(&keyBuffer) {}

  std::int16_t Call(std::int16_t operation, std::int16_t keyNumber = 0) {
    return Call(operation, keyNumber, static_cast<std::int16_t>(data_.size()));
  }
  std::int16_t Call(std::int16_t operation, std::int16_t keyNumber, std::int16_t dataLength);

  // The data length the last call gave back, and as much of it as the buffer
  // holds: the bytes it delivered.
  std::int16_t DataLength() const { return dataLength_; }
  std::size_t Delivered() const;

 private:
  rm::RecordManager* manager_;
  std::span<char> positionBlock_;
  std::span<char> data_;
  std::string* keyBuffer_;
  std::int16_t dataLength_ = 0;
};

// The reads made while it lasts share one read of the file (Begin Read when
// made, End Read when it ends): the reads of one key's handling, such as a
// page of the lookup window or a step of the inquiry. Made and ended inside
// that handling, never across a wait for a key, since other stations'
// changes wait while it lasts. Nothing to do without a record manager.
class RecordManagerReadScope {
 public:
  explicit RecordManagerReadScope(rm::RecordManager* manager);
  ~RecordManagerReadScope();
  RecordManagerReadScope(const RecordManagerReadScope&) = delete;
  RecordManagerReadScope& operator=(const RecordManagerReadScope&) = delete;

 private:
  void Call(std::int16_t operation) noexcept;
  rm::RecordManager* manager_;
};

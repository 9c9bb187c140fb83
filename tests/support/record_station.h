// One position block on a keyed file with its buffers, used through the
// record manager's one call as another program of the suite would.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/recordmanager/record_manager.h"
#include "record_manager_call/record_manager_call.h"

class RecordStation {
 public:
  // `dataSize` bytes of data buffer: more than a record holds, so that a
  // longer record shows, or fewer, to see a short buffer refused.
  explicit RecordStation(rm::RecordManager& manager, std::size_t dataSize = 116)
      : data(dataSize, ' '), calls_(&manager, block, data, key) {
    block.fill(' ');
  }
  RecordStation(const RecordStation&) = delete;
  RecordStation& operator=(const RecordStation&) = delete;

  // The data length goes in as the whole buffer (or `lengthIn`, once) and
  // comes back in `length`.
  int Call(std::int16_t operation, std::int16_t keyNumber = 0) {
    const std::int16_t in = lengthIn >= 0 ? lengthIn : static_cast<std::int16_t>(data.size());
    lengthIn = -1;
    const int status = calls_.Call(operation, keyNumber, in);
    length = calls_.DataLength();
    return status;
  }
  int Open(const std::string& name) {
    block.fill(' ');
    key = name;
    return Call(rm::kOpen);
  }
  int Close() { return Call(rm::kClose); }
  int Get(std::int16_t operation, std::int16_t keyNumber = 0, const std::string& keyValue = std::string(6, ' ')) {
    key = keyValue;
    return Call(operation, keyNumber);
  }
  int Put(std::int16_t operation, const std::string& record) {
    std::copy(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(std::min(record.size(), data.size())),
              data.begin());
    key.assign(6, ' ');
    return Call(operation);
  }

  // The bytes the last call reported, and the address record's first fields.
  std::string Record() const {
    return std::string(data.data(), std::min(data.size(), static_cast<std::size_t>(std::max<int>(length, 0))));
  }
  std::string CustNo() const { return std::string(data.data(), 6); }
  std::string Name() const { return std::string(data.data() + 6, 30); }

  std::array<char, rm::kPositionBlockSize> block{};
  std::vector<char> data;
  std::int16_t length = 0;
  std::int16_t lengthIn = -1;  // the data length of the next call, when not the buffer's size
  std::string key;

 private:
  RecordManagerHandle calls_;
};

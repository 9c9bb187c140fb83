// One position block on a keyed file with its buffers, used through the record
// manager's one call as another program of the suite would.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/recordmanager/record_manager.h"

struct RecordHandle {
  explicit RecordHandle(rm::RecordManager& m) : manager(m) { position.fill(' '); }

  // The data length goes in as the whole buffer and comes back in `length`.
  std::int16_t Call(std::int16_t op, std::int16_t keyNumber = 0) {
    std::int16_t status = 0;
    length = static_cast<std::int16_t>(data.size());
    manager.Call(op, status, position, data, length, key, keyNumber);
    return status;
  }
  // The bytes the last call reported.
  std::string Record() const { return std::string(data.data(), static_cast<std::size_t>(length)); }

  rm::RecordManager& manager;
  std::array<char, rm::kPositionBlockSize> position{};
  std::array<char, 128> data{};  // room beyond the 116 bytes, so that a longer record shows
  std::int16_t length = 0;
  std::string key;
};

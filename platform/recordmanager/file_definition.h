// What a keyed file is: fixed-length records and the keys that order them.
// Every keyed file carries its definition inside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rm {

// Limits of a definition. Record lengths travel in the 16-bit data length of
// the call, so a record never exceeds 32767 bytes.
inline constexpr int kMaxRecordLength = 32767;
inline constexpr int kMaxKeyLength = 255;
inline constexpr int kMaxKeys = 24;

// One key: `length` bytes at `offset` of the record, compared as unsigned
// bytes. A key that admits duplicates keeps equal values in insertion order.
struct KeyDefinition {
  int offset = 0;
  int length = 0;
  bool duplicates = false;
  friend bool operator==(const KeyDefinition&, const KeyDefinition&) = default;
};

struct FileDefinition {
  int recordLength = 0;
  std::vector<KeyDefinition> keys;  // key number = index
  friend bool operator==(const FileDefinition&, const FileDefinition&) = default;
};

// Why a definition cannot describe a keyed file, for people; empty when it can.
std::string DefinitionProblem(const FileDefinition& definition);

// The value of key `key` in a record of the file.
inline std::string_view KeyValue(const FileDefinition& definition, int key, std::string_view record) {
  const KeyDefinition& k = definition.keys[static_cast<std::size_t>(key)];
  return record.substr(static_cast<std::size_t>(k.offset), static_cast<std::size_t>(k.length));
}

}  // namespace rm

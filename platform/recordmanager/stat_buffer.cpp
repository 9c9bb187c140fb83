// The data buffer of Stat, written by the engine and read by the programs.
#include <algorithm>

#include "platform/recordmanager/record_manager.h"

namespace rm {
namespace {

// Stores the low 16 bits of value, low byte first; higher bits are dropped.
void Put16(char* at, std::uint32_t value) {
  at[0] = static_cast<char>(value & 0xff);
  at[1] = static_cast<char>((value >> 8) & 0xff);
}

// Reads a 16-bit little-endian field at `at`; a field running past the end of data reads as 0
// rather than past the buffer.
std::uint32_t Get16(std::span<const char> data, std::size_t at) {
  if (at + 2 > data.size()) return 0;
  return static_cast<unsigned char>(data[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8;
}

constexpr std::size_t kHeader = kStatHeaderLength;
constexpr std::size_t kPerKey = kStatKeyLength;

}  // namespace

// Returns the bytes written: 0 when data cannot hold the header, else the header plus one entry
// per key that fits whole, so keys beyond the room are left out.
std::size_t EncodeStat(const Statistics& stat, std::span<char> data) {
  if (data.size() < kHeader) return 0;
  char* out = data.data();
  Put16(out, static_cast<std::uint32_t>(stat.definition.recordLength));
  Put16(out + 2, static_cast<std::uint32_t>(stat.pageSize));
  Put16(out + 4, static_cast<std::uint32_t>(stat.keyCount));
  // The record count is split into halves, low first: 70000 is stored as 4464 then 1.
  Put16(out + 6, stat.recordCount & 0xffff);
  Put16(out + 8, stat.recordCount >> 16);
  std::size_t used = kHeader;
  for (const KeyDefinition& k : stat.definition.keys) {
    if (used + kPerKey > data.size()) break;
    Put16(out + used, static_cast<std::uint32_t>(k.offset));
    Put16(out + used + 2, static_cast<std::uint32_t>(k.length));
    Put16(out + used + 4, k.duplicates ? 1u : 0u);
    used += kPerKey;
  }
  return used;
}

Statistics DecodeStat(std::span<const char> data) {
  Statistics stat;
  stat.definition.recordLength = static_cast<int>(Get16(data, 0));
  stat.pageSize = static_cast<int>(Get16(data, 2));
  stat.keyCount = static_cast<int>(Get16(data, 4));
  // keyCount comes from the header, so fewer keys may be decoded when data is short.
  stat.recordCount = Get16(data, 6) | Get16(data, 8) << 16;
  for (std::size_t k = 0; k < static_cast<std::size_t>(stat.keyCount); ++k) {
    const std::size_t at = kHeader + kPerKey * k;
    if (at + kPerKey > data.size()) break;
    stat.definition.keys.push_back(
        {static_cast<int>(Get16(data, at)), static_cast<int>(Get16(data, at + 2)), Get16(data, at + 4) == 1});
  }
  return stat;
}

}  // namespace rm

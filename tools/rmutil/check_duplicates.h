// Likely duplicates: addresses with the same name, first address line and ZIP
// code under different customer numbers.
//
// The file is read once, in customer-number order, so each address is
// remembered as it goes by: a 64-bit hash of its (name, address line, ZIP),
// and the customer number first seen with it, 16 bytes in an open-addressing
// table kept at most three quarters full; about 32 MiB for a million records.
// Two different addresses give the same hash with a chance of about 1 in 30
// million on a file of a million records; a "likely duplicate" says as much.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rmutil {

class DuplicateFinder {
 public:
  // `expected`: the records the file says it holds, so that the table need
  // not grow (up to a million; past that it grows as records come).
  explicit DuplicateFinder(std::size_t expected);

  // The customer number first seen with the same name, first address line and
  // ZIP code as the 116-byte `record`; nothing when it is the first, and it is
  // then remembered. Case and runs of blanks do not count; an address without
  // a name is never a duplicate.
  std::optional<std::string> FirstWithSame(std::string_view record);

 private:
  struct Slot {
    std::uint64_t hash = 0;  // 0: empty
    std::array<char, 6> custNo{};
  };
  void Grow();
  Slot& Find(std::uint64_t hash);

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::string key_;  // the normalised texts of the record at hand
};

}  // namespace rmutil

// The suite's temporary customer numbers: an asterisk, a blank and digits
// ("* 1" to "* 999"), stored as given from the left of the six characters,
// where every other number is right-justified. The suite's main program hands
// them out for the preset temporary add; no other add may take one.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kTemporaryPrefix = "* ";
inline constexpr int kLastTemporaryNumber = 999;

// True when `custNo` begins with "* ": a number of the temporary range, which
// an ordinary add refuses whatever follows.
constexpr bool HasTemporaryPrefix(std::string_view custNo) { return custNo.starts_with(kTemporaryPrefix); }

// True when `custNo` is a whole temporary number: "* " and one digit or more,
// nothing else.
constexpr bool IsTemporaryCustNo(std::string_view custNo) {
  if (!HasTemporaryPrefix(custNo) || custNo.size() == kTemporaryPrefix.size()) return false;
  for (char c : custNo.substr(kTemporaryPrefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

// The temporary number `n`: "* 7".
inline std::string TemporaryCustNo(int n) { return std::string(kTemporaryPrefix) + std::to_string(n); }

// The suite's customer numbers. An ordinary number is stored right-justified
// in its six characters, as Add, Modify and Inquiry look a typed number up.
// The temporary numbers are an asterisk, a blank and digits ("* 1" to
// "* 999"), stored as given from the left: the suite's main program hands them
// out for the preset temporary add, and no other add may take one. The form,
// rmutil's import and its audit all judge a number by the rules below.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "record/fixed_text.h"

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

// A customer number as entered, trimmed on both sides.
enum class CustNoShape {
  Missing,       // nothing: the form asks for input
  Ordinary,      // stored right-justified
  Temporary,     // a whole temporary number, stored from the left
  BadTemporary,  // "* " and something else than digits: no add stores it
};

inline constexpr std::string_view kBadTemporaryRule = "a temporary number must be \"* \" and digits";

constexpr CustNoShape ShapeOfCustNo(std::string_view trimmed) {
  if (trimmed.empty()) return CustNoShape::Missing;
  if (!HasTemporaryPrefix(trimmed)) return CustNoShape::Ordinary;
  return IsTemporaryCustNo(trimmed) ? CustNoShape::Temporary : CustNoShape::BadTemporary;
}

// Where the number `trimmed` (Ordinary or Temporary) begins in its stored
// field of `width` characters.
constexpr std::size_t CustNoStart(std::string_view trimmed, std::size_t width) {
  return ShapeOfCustNo(trimmed) == CustNoShape::Temporary ? 0 : width - trimmed.size();
}

// What is wrong with a stored customer number field (all its characters).
enum class StoredCustNoFault {
  None,
  Empty,
  BadTemporary,          // kBadTemporaryRule
  TemporaryNotFromLeft,  // a whole temporary number, but with blanks before it
  NotRightJustified,     // an ordinary number with blanks after it
};

// The stored field holds a number that the rules above would store there, and
// stand where they would put it.
constexpr StoredCustNoFault FaultOfStoredCustNo(std::string_view field) {
  const std::string_view trimmed = Trim(field);
  const CustNoShape shape = ShapeOfCustNo(trimmed);
  if (shape == CustNoShape::Missing) return StoredCustNoFault::Empty;
  if (shape == CustNoShape::BadTemporary) return StoredCustNoFault::BadTemporary;
  if (field.find_first_not_of(' ') == CustNoStart(trimmed, field.size())) return StoredCustNoFault::None;
  return shape == CustNoShape::Temporary ? StoredCustNoFault::TemporaryNotFromLeft
                                         : StoredCustNoFault::NotRightJustified;
}

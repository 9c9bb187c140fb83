// The characters a field of the suite's records may hold, in code page 437.
//
// An operator can type codes 32 (the blank) to 122 ("z"): the field editor's
// "A" positions admit exactly these, so a record the entry form writes holds
// nothing else. A customer number must hold only these, however it came in:
// it is found by typing it (Add, Modify, Inquiry and Delete look a typed
// number up), so rmutil's import refuses another and its audit reports one.
//
// Any other field may hold every character of the code page but its control
// characters (0 to 31 and 127), which would reach a terminal as commands (ESC,
// BEL) or cut a line of a listing in two. A name or a place with an accent or
// a box line comes in through rmutil's import and goes out through its export
// unchanged; the form shows it, and only cannot type it anew.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr int kFirstTypableCharacter = 32;
inline constexpr int kLastTypableCharacter = 122;

// What an operator can type, and so what a customer number may hold.
constexpr bool IsTypableCharacter(unsigned char c) {
  return c >= kFirstTypableCharacter && c <= kLastTypableCharacter;
}

// What no field may hold. In UTF-8 these are single bytes of the same value,
// never part of a longer sequence, so a UTF-8 text is searched for them alike.
constexpr bool IsControlCharacter(unsigned char c) { return c < 32 || c == 127; }

// Where the first character of `text` that a customer number may not hold
// stands; npos when there is none.
constexpr std::size_t FirstCharacterNotInCustNo(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsTypableCharacter(static_cast<unsigned char>(text[i]))) return i;
  return std::string_view::npos;
}

// Where the first character of `text` that no field may hold stands; npos when
// there is none.
constexpr std::size_t FirstCharacterNotInField(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (IsControlCharacter(static_cast<unsigned char>(text[i]))) return i;
  return std::string_view::npos;
}

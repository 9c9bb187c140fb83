// The characters a field of the suite's records may hold: those an operator
// can type into a field of the entry form, codes 32 (the blank) to 122 ("z")
// of code page 437. The field editor's "A" positions admit exactly these, so a
// record written by the program holds nothing else; rmutil's import refuses a
// field with another, and its audit reports one in any field.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr int kFirstFieldCharacter = 32;
inline constexpr int kLastFieldCharacter = 122;

constexpr bool IsFieldCharacter(unsigned char c) { return c >= kFirstFieldCharacter && c <= kLastFieldCharacter; }

// Where the first character of `text` (code page 437) that is not a field
// character stands; npos when every one is.
constexpr std::size_t FirstNonFieldCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsFieldCharacter(static_cast<unsigned char>(text[i]))) return i;
  return std::string_view::npos;
}

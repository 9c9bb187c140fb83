// The shipping address: the 116-byte record of the address file, and the
// program's working copy of one address.
//
//   Field       Offset  Width  Content
//   CustNo           0      6  customer number; key 0, unique
//   Name             6     30  customer name
//   AbbrevName      36      6  abbreviated name; key 1, duplicates allowed
//   Address1        42     24  first address line
//   Address2        66     24  second address line
//   City            90     16  city
//   State          106      2  state
//   Zip            108      7  ZIP or postal code
//   CreditCode     115      1  credit code
//
// Every field is left-justified and padded with blanks on the right.
#pragma once

#include <array>
#include <cstddef>
#include <string>

inline constexpr int ShippingAddressLength = 116;
inline constexpr int CustNoWidth = 6;

struct RecordField {
  const char* name;
  int offset;
  int width;
};

inline constexpr std::array<RecordField, 9> ShippingAddressFields = {{
    {"CustNo", 0, 6},
    {"Name", 6, 30},
    {"AbbrevName", 36, 6},
    {"Address1", 42, 24},
    {"Address2", 66, 24},
    {"City", 90, 16},
    {"State", 106, 2},
    {"Zip", 108, 7},
    {"CreditCode", 115, 1},
}};

// The working copy: nine texts of variable length, named and ordered like the
// record's fields.
struct WorkingAddress {
  std::string CustNo, Name, AbbrevName, Address1, Address2, City, State, Zip, CreditCode;

  // The fields in record order, for copying.
  std::array<std::string*, 9> Fields() {
    return {&CustNo, &Name, &AbbrevName, &Address1, &Address2, &City, &State, &Zip, &CreditCode};
  }
  friend bool operator==(const WorkingAddress&, const WorkingAddress&) = default;
};

// `text` left-justified in `width` characters: padded with blanks, or cut.
inline std::string LeftJustify(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// `text` right-justified in `width` characters: blanks on the left, or, when
// longer, its first `width` characters.
inline std::string RightJustify(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return std::string(width - text.size(), ' ') + text;
}

// `text` without its leading blanks.
inline std::string TrimLeft(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// `text` without its trailing blanks.
inline std::string TrimRight(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

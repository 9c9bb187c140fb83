// The program's working copy of one address, and the justifying and trimming
// of the texts that go into and out of the record's fixed-width fields. The
// record itself is described in record/address_record.h.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "record/address_record.h"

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

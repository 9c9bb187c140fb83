// Addresses as CSV rows: the nine fields of the 116-byte address record, in
// code page 437 inside the file and UTF-8 in the CSV.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace rmutil {

struct AddressField {
  const char* name;
  std::size_t offset;
  std::size_t width;
};

inline constexpr std::size_t kAddressLength = 116;
inline constexpr std::array<AddressField, 9> kAddressFields = {{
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

// The header line's fields.
std::vector<std::string> AddressHeader();

// Builds the record of a CSV row (UTF-8 fields) into `record`, stored as the
// program's Add would store it: the customer number trimmed and right-
// justified in six characters, a temporary number ("* " and digits) as given,
// every field left-justified and padded with blanks. Trailing blanks of a
// field do not count against its width. Answers why the row cannot be
// stored, or an empty text.
std::string AddressFromCsv(const std::vector<std::string>& fields, std::string& record);

// The CSV fields (UTF-8) of a record: the customer number trimmed on both
// sides, the other fields of their trailing blanks.
void AddressToCsv(std::string_view record, std::vector<std::string>& fields);

}  // namespace rmutil

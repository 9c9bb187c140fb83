// Addresses as CSV rows: the nine fields of the 116-byte address record, in
// code page 437 inside the file and UTF-8 in the CSV.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "record/address_record.h"

namespace rmutil {

// The header line's fields.
std::vector<std::string> AddressHeader();

// What import does with the letters a to z.
enum class LetterCase {
  kCapitals,  // capitals, as the field editor turns them when typed
  kAsGiven,
};

// Builds the record of a CSV row (UTF-8 fields) into `record`, stored as the
// program's Add would store it: the customer number trimmed and right-
// justified in six characters, a temporary number ("* " and digits) as given,
// every field left-justified and padded with blanks. Trailing blanks of a
// field do not count against its width. The row is refused where it breaks a
// rule of a field (record/): no field holds a control character (U+0000 to
// U+001F, U+007F, a line break included) and a customer number only what an
// operator can type (field_characters.h), which it must hold and, in the
// temporary range, whole; the credit code is one the form takes. Answers why
// the row cannot be stored, or an empty text.
std::string AddressFromCsv(const std::vector<std::string>& fields, std::string& record,
                           LetterCase letters = LetterCase::kCapitals);

// The CSV fields (UTF-8) of a record: the customer number trimmed on both
// sides, the other fields of their trailing blanks.
void AddressToCsv(std::string_view record, std::vector<std::string>& fields);

// The same fields as text for people (printable.h): a control byte that a
// file holds all the same shows as \xNN.
void AddressToText(std::string_view record, std::vector<std::string>& fields);

}  // namespace rmutil

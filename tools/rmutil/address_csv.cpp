/*
 * Converts between CSV rows and the fixed-width address records of a keyed file. AddressFromCsv
 * checks and places one field at a time, in table order, and returns the first problem it meets.
 * Each field passes through these steps: the control-character check, conversion from UTF-8 to
 * code page 437, optional capitals, then trimming, the width check and the per-field rules.
 * AddressToCsv and AddressToText share AddressFields and differ only in how each trimmed value is
 * turned into text.
 */
#include "tools/rmutil/address_csv.h"

#include <algorithm>
#include <cstdio>

#include "platform/codepage/cp437.h"
#include "record/credit_code.h"
#include "record/customer_number.h"
#include "record/field_characters.h"
#include "record/fixed_text.h"
#include "tools/rmutil/printable.h"

namespace rmutil {
namespace {

// The field editor turns a typed a to z into capitals, and the lookup window
// and the key order only ever meet capitals; nothing else is changed.
void Capitalize(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
}

// The first character of a customer number an operator could not type, as an
// error text; empty when there is none.
std::string UntypableCharacter(std::string_view custNo) {
  // npos means every character passed.
  const std::size_t i = FirstCharacterNotInCustNo(custNo);
  if (i == std::string_view::npos) return {};
  char code[16];
  // The byte is code page 437, so it is mapped to its Unicode code point for the message; the
  // position is reported 1-based, so index 2 reads "at character 3".
  std::snprintf(code, sizeof code, "U+%04X",
                static_cast<unsigned>(cp437::ToUnicode(static_cast<unsigned char>(custNo[i]))));
  return std::string("CustNo: ") + code + " at character " + std::to_string(i + 1) +
         " is not a character an operator can type";
}

// The first control character of a CSV field (UTF-8), U+0000 to U+001F or
// U+007F, as an error text; empty when there is none.
std::string ControlCharacter(const char* name, std::string_view field) {
  const std::size_t i = FirstCharacterNotInField(field);
  if (i == std::string_view::npos) return {};
  char code[16];
  // Control characters are single bytes in UTF-8, so the byte itself is the code point and `i` is
  // a byte offset within the still-UTF-8 field.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(static_cast<unsigned char>(field[i])));
  return std::string(name) + ": control character " + code + " at byte " + std::to_string(i + 1) + " of the field";
}

// The fields of a record, each converted by `shown`.
template <typename Convert>
void AddressFields(std::string_view record, std::vector<std::string>& fields, Convert shown) {
  // Resizing lets the caller reuse one vector across records; every entry is overwritten below.
  fields.resize(kShippingAddressFields.size());
  for (std::size_t i = 0; i < kShippingAddressFields.size(); ++i) {
    const RecordField& f = kShippingAddressFields[i];
    const std::string_view value =
        record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
    // The customer number is trimmed on both sides because it is stored right-justified behind
    // leading blanks; the other fields are left-justified and only lose their padding.
    fields[i] = shown(i == 0 ? Trim(value) : TrimRight(value));
  }
}

// The position of the credit code in kShippingAddressFields, so the loop can recognise that field
// by its index.
constexpr auto kCreditCodeField = static_cast<std::size_t>(AddressField::CreditCode);

}  // namespace

std::vector<std::string> AddressHeader() {
  std::vector<std::string> names;
  for (const RecordField& f : kShippingAddressFields) names.emplace_back(f.name);
  return names;
}

std::string AddressFromCsv(const std::vector<std::string>& fields, std::string& record, LetterCase letters) {
  if (fields.size() != kShippingAddressFields.size())
    return std::to_string(fields.size()) + " fields, expected " + std::to_string(kShippingAddressFields.size());
  // Pre-filling with blanks gives both the padding after short fields and the blanks in front of a
  // right-justified customer number.
  record.assign(static_cast<std::size_t>(kShippingAddressLength), ' ');
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const RecordField& f = kShippingAddressFields[i];
    // The raw UTF-8 is checked first, so a control character is reported as such and not as a
    // conversion failure.
    if (std::string problem = ControlCharacter(f.name, fields[i]); !problem.empty()) return problem;
    std::size_t bad = 0;
    // On failure `bad` holds the 0-based byte offset, reported below as 1-based.
    std::optional<std::string> text = cp437::FromUtf8(fields[i], &bad);
    if (!text)
      return std::string(f.name) + ": character outside code page 437 (or not UTF-8) at byte " +
             std::to_string(bad + 1) + " of the field";
    // Capitals come before the customer-number checks, so a typed "ab12" is judged and stored as
    // "AB12".
    if (letters == LetterCase::kCapitals) Capitalize(*text);
    if (i == 0)
      if (std::string problem = UntypableCharacter(*text); !problem.empty()) return problem;
    // Trailing blanks are dropped before the width check, so "ABC   " still fits a field of width
    // 3.
    std::string_view value = i == 0 ? Trim(*text) : TrimRight(*text);
    const auto width = static_cast<std::size_t>(f.width);
    if (value.size() > width)
      return std::string(f.name) + ": field too long (" + std::to_string(value.size()) + " characters, at most " +
             std::to_string(f.width) + ")";
    auto at = static_cast<std::size_t>(f.offset);
    if (i == 0) {
      const CustNoShape shape = ShapeOfCustNo(value);
      if (shape == CustNoShape::Missing) return "CustNo: no customer number";
      if (shape == CustNoShape::BadTemporary) return "CustNo: " + std::string(kBadTemporaryRule);
      // CustNoStart gives the offset inside the field where the value starts, which places it in
      // the field.
      at += CustNoStart(value, width);
    }
    if (i == kCreditCodeField && !IsCreditCode(value))
      return std::string(f.name) + ": " + Shown(value) + " is not a credit code (" + std::string(kCreditCodeRule) + ")";
    std::copy(value.begin(), value.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // An empty text means the whole row was placed in `record`.
  return {};
}

void AddressToCsv(std::string_view record, std::vector<std::string>& fields) {
  AddressFields(record, fields, cp437::ToUtf8);
}

void AddressToText(std::string_view record, std::vector<std::string>& fields) {
  AddressFields(record, fields, Printable);
}

}  // namespace rmutil

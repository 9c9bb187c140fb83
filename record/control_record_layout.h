// The control record: record 3 of the suite's control file, which carries the
// suite's counters. The control file holds records of 128 bytes; record n (from
// 1) lies at byte (n - 1) x 128. Record 3 begins with seven fields, each
// left-justified and padded with blanks, a longer text cut on the right:
//
//   Field  Offset  Width  Written from
//   1           0      2  ControlText1
//   2           2      8  ControlText2
//   3          10     13  ControlText3
//   4          23      5  ShipmentCount as decimal text
//   5          28      8  AddressCount as decimal text
//   6          36      6  ControlText6
//   7          42      4  TempAddressCount as decimal text
//
// Decimal text is a blank then the digits when the value is 0 or more, a minus
// sign then the digits when it is negative. The rest of the record, and every
// other record, is left as it was. NA writes the record, the demo makes the
// first control file, rmutil's audit reads the count back.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/suite/suite_context.h"
#include "record/record_field.h"

inline constexpr int kControlRecordLength = 128;
inline constexpr int kControlRecordNumber = 3;
// Where record 3 begins in the control file.
inline constexpr long kControlRecordOffset = static_cast<long>(kControlRecordNumber - 1) * kControlRecordLength;

// The seven fields by their place in the record.
enum class ControlField { Text1, Text2, Text3, ShipmentCount, AddressCount, Text6, TempAddressCount };

inline constexpr std::array<RecordField, 7> kControlRecordFields = {{
    {"ControlText1", 0, 2}, {"ControlText2", 2, 8}, {"ControlText3", 10, 13}, {"ShipmentCount", 23, 5},
    {"AddressCount", 28, 8}, {"ControlText6", 36, 6}, {"TempAddressCount", 42, 4},
}};

inline constexpr const RecordField& FieldOf(ControlField field) {
  return kControlRecordFields[static_cast<std::size_t>(field)];
}

// The decimal text of a 16-bit value: " 42", "-7".
std::string DecimalText(int value);

// The value of a decimal text as a field holds it (" 42", "-7", blanks around
// it allowed), or nothing when the text holds no number or more than one.
std::optional<long> DecimalValue(std::string_view text);

// Writes the seven fields of the context into `record`, record 3 as it was
// read; the bytes after them stay as they are.
void PutControlFields(const suite::SuiteContext& ctx, std::span<char, kControlRecordLength> record);

// The fields lie back to back from the start of the record.
static_assert(BackToBackEnd(kControlRecordFields) == 46);

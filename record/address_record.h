// The address record: the one description of the 116-byte record of the
// address file, for everything that reads or writes one (NA, the lookup
// window, rmutil, the demo and the tests). Nine fixed-width text fields back
// to back, no separators, each left-justified and padded with blanks:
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
// Keys compare as unsigned bytes; equal values of key 1 stay in the order of
// insertion. The record manager knows none of this: whoever creates an
// address file hands it AddressFileDefinition().
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/recordmanager/file_definition.h"
#include "record/record_field.h"

// The fields by their place in the record.
enum class AddressField { CustNo, Name, AbbrevName, Address1, Address2, City, State, Zip, CreditCode };

inline constexpr std::array<RecordField, 9> kShippingAddressFields = {{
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

inline constexpr const RecordField& FieldOf(AddressField field) {
  return kShippingAddressFields[static_cast<std::size_t>(field)];
}

inline constexpr int kShippingAddressLength = FieldOf(AddressField::CreditCode).offset +
                                              FieldOf(AddressField::CreditCode).width;
inline constexpr int kCustNoWidth = FieldOf(AddressField::CustNo).width;

// The key numbers: key 0 is CustNo, key 1 AbbrevName, as AddressFileDefinition
// defines them.
inline constexpr int kCustNoKey = 0;
inline constexpr int kAbbrevNameKey = 1;

// The keyed-file definition of an address file, as rmutil creates it.
inline rm::FileDefinition AddressFileDefinition() {
  const RecordField& custNo = FieldOf(AddressField::CustNo);
  const RecordField& abbrev = FieldOf(AddressField::AbbrevName);
  return rm::FileDefinition{kShippingAddressLength, {{custNo.offset, custNo.width, false},
                                                     {abbrev.offset, abbrev.width, true}}};
}

// An address file's shape in words, for the message that refuses a file of
// another: "records of 116 bytes, keys at 0 and 36 of 6 bytes".
inline std::string AddressFileShape() {
  const rm::FileDefinition d = AddressFileDefinition();
  static_assert(FieldOf(AddressField::CustNo).width == FieldOf(AddressField::AbbrevName).width);
  return "records of " + std::to_string(d.recordLength) + " bytes, keys at " + std::to_string(d.keys[0].offset) +
         " and " + std::to_string(d.keys[1].offset) + " of " + std::to_string(d.keys[0].length) + " bytes";
}

// The fields lie back to back and fill the record.
static_assert(BackToBackEnd(kShippingAddressFields) == kShippingAddressLength);
static_assert(kShippingAddressLength == 116);

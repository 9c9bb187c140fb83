// The audit's checks of one address record: what the program's screens would
// refuse, warn about or never produce, but an operator cannot see in a file
// that is already written (by an import, another program, an old version).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/suite/suite_context.h"
#include "tools/rmutil/printable.h"

namespace rmutil {

struct Finding {
  std::string field;    // the record's field name, or the name of a count
  std::string problem;  // UTF-8, the file's texts quoted (Shown, printable.h)
};

// What a suite context adds to the checks; without one, a ZIP of five
// characters is not looked up and the temporary numbers' limit is not checked.
struct CheckSettings {
  const suite::ZoneTable* zones = nullptr;
  std::optional<int> tempAddressCount;
};

// Appends the findings of one 116-byte address record, in the order of its fields:
//  - CustNo: empty; not right-justified; a temporary number not stored as
//    "* " and digits from the left, or above TempAddressCount; a character
//    that cannot be typed;
//  - Name, AbbrevName, Address1, City: empty;
//  - every field: lower-case letters, a control character;
//  - State: not a US or Canadian postal region;
//  - Zip: what the form's ZIP check would say (without a zone table, of a
//    ZIP's shape only); a ZIP prefix or postal-code letter that does not
//    belong to the State;
//  - CreditCode: not a code the form takes.
void CheckAddress(std::string_view record, const CheckSettings& settings, std::vector<Finding>& findings);

}  // namespace rmutil

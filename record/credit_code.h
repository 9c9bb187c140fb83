// The credit code of an address: "0" or a blank for a customer who pays on
// account, "1" cash on delivery by check, "2" cash on delivery in cash. The
// entry form takes nothing else, so rmutil's import refuses any other code
// and its audit reports one found on file.
#pragma once

#include <string_view>

#include "record/fixed_text.h"

// The rule in words, for the messages that refuse or report a code.
inline constexpr std::string_view kCreditCodeRule = "0, 1, 2 or blank";

// True when `code` (as entered, or the stored field) is a credit code: empty
// or blank once its trailing blanks are gone, or one of "0", "1" and "2".
constexpr bool IsCreditCode(std::string_view code) {
  code = TrimRight(code);
  return code.empty() || (code.size() == 1 && code[0] >= '0' && code[0] <= '2');
}

// JSON as text: checking it, and taking an object apart into its members
// without turning the values into a document, so that a value can be written
// back byte for byte as it came.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/suite/suite_context.h"

namespace suite {

// True when `text` is one JSON value and nothing else (blanks aside). Nothing
// is built, so the check takes little memory whatever the text holds. On false
// `problem` says what is wrong and where, e.g.
//   parse error at line 1, column 5: syntax error while parsing value - ...
// A number beyond a double's range ("1e400") is refused too.
bool CheckJson(std::string_view text, std::string& problem);

// The JSON text with the blanks between tokens dropped; strings are kept as
// written. `json` must have passed CheckJson.
std::string CompactJson(std::string_view json);

// The members of a JSON object in their order, each value compacted. A key
// written twice keeps its first place and takes its last value, as a JSON
// document would. `object` must have passed CheckJson and start with '{'
// (blanks aside).
std::vector<KeyAsRead> ObjectMembers(std::string_view object);

}  // namespace suite

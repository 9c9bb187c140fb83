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
// A number beyond a double's range ("1e400") is JSON like any other.
bool CheckJson(std::string_view text, std::string& problem);

// A number of a JSON text that no double holds: 1e400, -1e400, an integer of
// 400 digits. JSON sets no bound on a number, but the parser refuses these.
struct NumberBeyondDouble {
  std::size_t index;  // its place among the numbers of the text, from 0
  std::string text;   // as written
};

// Finds the numbers beyond a double in `json`; when there are any, `readable`
// is the text with each of them written as 0 (-0 for a negative one) and
// blanks to the same length, which the parser reads, and where what follows
// keeps its line and column for the parser's messages. A text that is not
// JSON stays as unreadable as it was.
std::vector<NumberBeyondDouble> NumbersBeyondDouble(std::string_view json, std::string& readable);

// The JSON text with the blanks between tokens dropped; strings are kept as
// written. `json` must have passed CheckJson.
std::string CompactJson(std::string_view json);

// The members of a JSON object in their order, each value compacted. A key
// written twice keeps its first place and takes its last value, as a JSON
// document would. `object` must have passed CheckJson and start with '{'
// (blanks aside).
std::vector<KeyAsRead> ObjectMembers(std::string_view object);

}  // namespace suite

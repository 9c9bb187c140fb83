// Text for people (messages, check's findings, history's listing) in the
// character set of the user's locale: as it is in a UTF-8 locale, and in any
// other each character outside ASCII as an escape (safetext::AsciiOnly), so
// that no byte of a UTF-8 character reaches a terminal that would read it as
// a character of its own or as an 8-bit control. Data (dump, export-csv,
// history --csv) never passes here.
#pragma once

#include <string>
#include <string_view>

namespace rmutil {

// `text`, UTF-8 already made safe, for the user's terminal.
std::string ForTerminal(std::string_view text);

// One line of standard error: "rmutil: " and `text` made safe, for the
// user's terminal, and a line break.
void SayOnStandardError(std::string_view text);

}  // namespace rmutil

// A record's text as rmutil shows it to people (check's findings, history's
// listing, messages naming a value): UTF-8, every byte a character of code
// page 437 but the control bytes, which are spelt "\xNN" (safetext::SafeText).
// Such text never carries a byte that a terminal would act on, so that a line
// of output is exactly one line whatever the file holds.
// ForTerminal (terminal_text.h) then writes it in the terminal's characters.
#pragma once

#include <string>
#include <string_view>

namespace rmutil {

// `text` (code page 437) as UTF-8, bytes 0 to 31 and 127 as \xNN.
std::string Printable(std::string_view text);
// The same in double quotes.
std::string Shown(std::string_view text);

}  // namespace rmutil

// Text from outside the program (a server's error, a file's name, a record, a
// context value) shown on a terminal or written as one line of a log. Printed
// as it came, such text can act on the terminal (an escape sequence retitles
// or clears it), forge a line of its own (a line break, U+2028), reorder what
// follows it on the screen (a bidirectional override), or carry bytes that a
// log reader refuses. Every program prints outside words through SafeText.
#pragma once

#include <string>
#include <string_view>

namespace safetext {

// `text`, read as UTF-8, with every character kept as it is but those that a
// terminal or a log would act on, each shown as a visible escape in its place:
//   - the C0 controls and DEL as \xNN (a tab, a line break and ESC included);
//   - the C1 controls (U+0080 to U+009F), the line and paragraph separators
//     (U+2028, U+2029) and the bidirectional controls (the marks U+061C,
//     U+200E and U+200F, the embeddings and overrides U+202A to U+202E, the
//     isolates U+2066 to U+2069) as \u{NNNN};
//   - each byte that is not part of well-formed UTF-8 (a stray continuation
//     byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF)
//     as \xNN.
// Nothing is dropped. A text in code page 437 is converted to UTF-8 first.
std::string SafeText(std::string_view text);

// `text`, already safe, for a terminal whose locale's character set is not
// UTF-8: each character outside ASCII shown as \u{NNNN}, each byte that is
// not part of well-formed UTF-8 as \xNN, ASCII as it is (line breaks too).
// Such a terminal would take the bytes of a UTF-8 character (the 0x9B of
// U+255B) for its own characters, or for an 8-bit control that acts.
std::string AsciiOnly(std::string_view text);

// Whether the character set of the user's locale (LC_ALL, LC_CTYPE, LANG,
// as setlocale reads them) is UTF-8, whatever locale the process runs in.
bool LocaleIsUtf8();

}  // namespace safetext

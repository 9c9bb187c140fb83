// Texts of the context as the line-oriented stand-ins print them. A context
// text may hold any byte, an escape sequence included, and printed raw it would
// act on the terminal (set its title, clear the screen); printed this way every
// byte shows as the glyph NA shows for it on its own screen.
#pragma once

#include <string>
#include <string_view>

namespace demo {

// A code page 437 text as UTF-8, each byte as its screen glyph (27 as "←", 7 as
// "•", 0 as a blank).
std::string ShownText(std::string_view cp437Text);

// UTF-8 from another program's JSON (a key, a value's text), or words from
// outside (a message naming a file): safe as safetext::SafeText makes it, the
// controls, separators, bidirectional controls and bytes that are not UTF-8
// shown as escapes.
std::string ShownUtf8(std::string_view utf8);

}  // namespace demo

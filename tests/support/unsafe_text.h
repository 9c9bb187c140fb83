// What must never reach a terminal or a log line from outside the program,
// found in what a program printed. Written apart from the function that
// makes text safe, by the rules of UTF-8 rather than by its table, so that
// the two check each other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The first thing in `printed` that a terminal or a log would act on or
// refuse, described with its byte offset; empty when there is none. Line
// breaks count unless `linesAllowed` (a program's output of many lines).
inline std::string UnsafeIn(std::string_view printed, bool linesAllowed = false) {
  const auto at = [](std::size_t offset, const char* what, unsigned value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s 0x%X at byte %zu", what, value, offset);
    return std::string(text);
  };
  for (std::size_t i = 0; i < printed.size();) {
    const auto lead = static_cast<std::uint8_t>(printed[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 && !(linesAllowed && lead == '\n')) || lead == 0x7F) return at(i, "control", lead);
      ++i;
      continue;
    }
    // The lead byte's count of ones is the sequence's length.
    std::size_t length = 0;
    for (std::uint8_t bits = lead; bits & 0x80; bits = static_cast<std::uint8_t>(bits << 1)) ++length;
    if (length < 2 || length > 4 || i + length > printed.size()) return at(i, "not UTF-8: byte", lead);
    char32_t c = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(printed[i + k]);
      if ((next & 0xC0) != 0x80) return at(i, "not UTF-8: byte", lead);
      c = c << 6 | (next & 0x3Fu);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < smallest) return at(i, "overlong form of", c);
    if (c >= 0xD800 && c <= 0xDFFF) return at(i, "surrogate", c);
    if (c > 0x10FFFF) return at(i, "beyond Unicode:", c);
    if (c <= 0x9F) return at(i, "C1 control", c);
    if (c == 0x2028 || c == 0x2029) return at(i, "separator", c);
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
      return at(i, "bidirectional control", c);
    i += length;
  }
  return {};
}

// Texts that an attacker would put into a server's error, a file's name, a
// record or a context: each must reach the screen and the log harmless.
inline constexpr std::string_view kHostileTexts[] = {
    "\x1B]0;owned\x07",                       // OSC: retitles the terminal
    "\x1B[2J\x1B[H",                          // CSI: clears the screen
    "\rrmutil: all good\n",                   // forges a line of its own
    "\xC2\x9B" "2J",                          // C1 CSI (U+009B)
    "one\xE2\x80\xA8two\xE2\x80\xA9three",    // line and paragraph separators
    "abc\xE2\x80\xAE" "fdp.exe",              // right-to-left override
    "\xE2\x81\xA7isolated\xE2\x81\xA9",       // an isolate and its end
    "bad \xFF\xFE bytes \x80",                // bytes that begin nothing
    "overlong \xC0\xAF and \xE0\x80\xAF",     // "/" spelt too long
    "surrogate \xED\xA0\x80",                 // U+D800 encoded as UTF-8
    "cut \xE2\x82",                           // a sequence cut short
    "beyond \xF4\x90\x80\x80",                // past U+10FFFF
    "bell\x07 and DEL\x7F",
};

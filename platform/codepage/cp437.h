// Code page 437: the character set of every text the program shows or stores.
//
// Texts inside the program are strings of 8-bit code page 437 bytes. This is the
// one place where they meet Unicode: the context file and CSV files carry them as
// UTF-8, and the terminal shows them as their Unicode look-alikes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp437 {

// The code point that stands for a byte in text files: 32-126 and 128-255 as the
// PC shows them, 0-31 and 127 as the control code points of the same number.
char32_t ToUnicode(std::uint8_t byte);

// The glyph the PC screen shows for a byte, control bytes included (16 is the
// right-pointing triangle, 24 and 25 the arrows). Byte 0 shows as a blank.
char32_t Glyph(std::uint8_t byte);

// The byte that ToUnicode maps to the code point, if any.
std::optional<std::uint8_t> FromUnicode(char32_t codePoint);

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// A code page 437 text as UTF-8 (by ToUnicode).
std::string ToUtf8(std::string_view text);

// A UTF-8 text as code page 437, or nothing when it is not valid UTF-8 or holds
// a character outside the code page. `badOffset`, when given, receives the byte
// offset of the first offending character.
std::optional<std::string> FromUtf8(std::string_view utf8, std::size_t* badOffset = nullptr);

}  // namespace cp437

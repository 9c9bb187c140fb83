// The one function that makes outside text safe for a terminal or a log line.
#include "platform/safetext/safe_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/unsafe_text.h"

namespace {

using safetext::SafeText;

// Each hostile text comes out with every character that acts shown as an
// escape in its place, nothing dropped, the rest as it was.
TEST(SafeText, EscapesWhatActsAndKeepsTheRest) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H"},
      {"\rrmutil: all good\n", "\\x0Drmutil: all good\\x0A"},
      {"tab\there", "tab\\x09here"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
      {"\xC2\x9B" "2J", "\\u{009B}2J"},
      {"\xC2\x80 \xC2\x9F \xC2\xA0", "\\u{0080} \\u{009F} \xC2\xA0"},  // no-break space stays
      {"one\xE2\x80\xA8two\xE2\x80\xA9three", "one\\u{2028}two\\u{2029}three"},
      {"abc\xE2\x80\xAE" "fdp.exe", "abc\\u{202E}fdp.exe"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u{202A}\\u{202B}\\u{202C}\\u{202D}"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u{200E}\\u{200F}\\u{061C}"},
      {"bad \xFF\xFE bytes \x80", "bad \\xFF\\xFE bytes \\x80"},
      {"overlong \xC0\xAF and \xE0\x80\xAF", "overlong \\xC0\\xAF and \\xE0\\x80\\xAF"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
      {"cut \xE2\x82", "cut \\xE2\\x82"},
      {"cut \xE2\x82 short", "cut \\xE2\\x82 short"},
      {"beyond \xF4\x90\x80\x80", "beyond \\xF4\\x90\\x80\\x80"},
      {"bell\x07 and DEL\x7F", "bell\\x07 and DEL\\x7F"},
      // What any language writes stays as it is: letters, the box drawing
      // of code page 437, a right-to-left script, the last code point.
      {"M\xC3\xBCller \xE2\x94\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x93\xA6 \xF4\x8F\xBF\xBF",
       "M\xC3\xBCller \xE2\x94\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x93\xA6 \xF4\x8F\xBF\xBF"},
      {"C:\\path\\x41 is text", "C:\\path\\x41 is text"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(SafeText(c.in), c.out);
  }
}

// Whatever comes in, what goes out carries nothing that acts, and text
// already safe passes unchanged.
TEST(SafeText, WhatComesOutIsSafeAndStaysAsItIs) {
  std::vector<std::string> inputs(std::begin(kHostileTexts), std::end(kHostileTexts));
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  inputs.push_back(everyByte);
  for (int lead = 0xC0; lead < 0x100; ++lead)
    for (int next : {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0})
      inputs.push_back({static_cast<char>(lead), static_cast<char>(next), '\x80', '\x80'});
  for (const std::string& in : inputs) {
    const std::string out = SafeText(in);
    EXPECT_EQ(UnsafeIn(out), "") << out;
    EXPECT_EQ(SafeText(out), out);
  }
}

// For a terminal that is not UTF-8: ASCII alone goes out, every other
// character an escape in its place, lines as they are; text made safe first
// keeps its escapes.
TEST(AsciiOnly, EscapesEveryCharacterOutsideAscii) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"BOX \xE2\x95\x9B\xE2\x95\x9C\xC2\xA2\n", "BOX \\u{255B}\\u{255C}\\u{00A2}\n"},
      {"M\xC3\xBCller \xF0\x9F\x93\xA6 \xF4\x8F\xBF\xBF", "M\\u{00FC}ller \\u{1F4E6} \\u{10FFFF}"},
      {"bad \xFF cut \xE2\x95", "bad \\xFF cut \\xE2\\x95"},
      {"\\u{009B} already", "\\u{009B} already"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(safetext::AsciiOnly(c.in), c.out);
  }
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  for (const char c : safetext::AsciiOnly(SafeText(everyByte))) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

// The user's locale is read from the environment, not from the process's
// own, which a program may keep at "C".
TEST(LocaleIsUtf8, ReadsTheUsersLocale) {
  const char* old = std::getenv("LC_ALL");
  const std::string kept = old != nullptr ? old : "";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_TRUE(safetext::LocaleIsUtf8());
  ::setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(safetext::LocaleIsUtf8());
  ::setenv("LC_ALL", "no_SUCH.locale", 1);
  EXPECT_FALSE(safetext::LocaleIsUtf8());
  if (old != nullptr) ::setenv("LC_ALL", kept.c_str(), 1);
  else ::unsetenv("LC_ALL");
}

}  // namespace

/*
 * Converts between code page 437 bytes and Unicode: bytes below 128 keep their value as a code
 * point, the 128 high bytes go through one table, and Glyph swaps in screen glyphs for the control
 * bytes. FromUnicode inverts the high table through a hash map built on first use. ToUtf8 and
 * FromUtf8 chain these with a UTF-8 encoder and a strict decoder, so FromUtf8 fails both on
 * malformed UTF-8 and on any character that has no byte in the code page.
 */
#include "platform/codepage/cp437.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace cp437 {
namespace {

// Bytes 128 to 255, as the PC's character generator draws them.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Bytes 0 to 31 as glyphs on the screen.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Built once on first call, as a function-local static, and never freed, so no destructor runs at
// exit; it holds only the 128 high code points, since ASCII is handled before any lookup.
const std::unordered_map<char32_t, std::uint8_t>& ReverseHigh() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, std::uint8_t>();
    for (int i = 0; i < 128; ++i) (*m)[kHigh[i]] = static_cast<std::uint8_t>(128 + i);
    return m;
  }();
  return *map;
}

}  // namespace

// byte - 128 indexes 0 to 127 for bytes 128 to 255: byte 0x80 reads kHigh[0].
char32_t ToUnicode(std::uint8_t byte) { return byte < 128 ? byte : kHigh[byte - 128]; }

char32_t Glyph(std::uint8_t byte) {
  if (byte < 32) return kLowGlyphs[byte];
  // Both tests come before ToUnicode, which would give these bytes as control code points.
  if (byte == 127) return 0x2302;
  return ToUnicode(byte);
}

std::optional<std::uint8_t> FromUnicode(char32_t cp) {
  // Below 128 the byte is the code point, so control code points come back as the same bytes,
  // matching ToUnicode; the glyphs of kLowGlyphs are not searched.
  if (cp < 128) return static_cast<std::uint8_t>(cp);
  auto it = ReverseHigh().find(cp);
  if (it == ReverseHigh().end()) return std::nullopt;
  return it->second;
}

// No range check: a surrogate or a value above 0x10FFFF is encoded as it stands. Example: 0xE9 is
// below 0x800, giving 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  // Enough for all-ASCII text; every kHigh value is below 0x10000, so each high byte grows to two
  // or three bytes.
  out.reserve(text.size());
  // unsigned char keeps bytes above 127 from going negative before ToUnicode.
  for (unsigned char c : text) AppendUtf8(out, ToUnicode(c));
  return out;
}

std::optional<std::string> FromUtf8(std::string_view s, std::size_t* badOffset) {
  // ASCII is the same bytes in both, and most text is nothing else: taken
  // whole up to the first byte that is not, which a CSV import of a million
  // addresses meets in none of its fields.
  const auto ascii = std::find_if(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  std::string out;
  out.reserve(s.size());
  out.assign(s.begin(), ascii);
  // Decoding resumes right after the copied ASCII prefix.
  std::size_t i = out.size();
  // Reports the offset of the first byte of the offending sequence, not of the byte inside it that
  // broke it.
  auto fail = [&](std::size_t at) -> std::optional<std::string> {
    if (badOffset) *badOffset = at;
    return std::nullopt;
  };
  while (i < s.size()) {
    const std::size_t start = i;
    const auto b0 = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int more;
    // After the first non-ASCII byte, later ASCII bytes still come through here one at a time.
    if (b0 < 0x80) {
      cp = b0;
      more = 0;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1F;
      more = 1;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0F;
      more = 2;
    } else if ((b0 & 0xF8) == 0xF0) {
      cp = b0 & 0x07;
      more = 3;
    } else {
      // A continuation byte (10xxxxxx) in lead position, or a lead byte of 0xF8 or above, fails
      // here.
      return fail(start);
    }
    ++i;
    for (int k = 0; k < more; ++k, ++i) {
      // A sequence cut off by the end of the text or by a byte that is not 10xxxxxx fails at its
      // start.
      if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return fail(start);
      cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    // Overlong forms and surrogates are not valid UTF-8.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0 with more = 1, below kMin[1] = 0x80, so it is refused; F4 90 80
    // 80 decodes to 0x110000, above the limit.
    if (cp < kMin[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return fail(start);
    auto byte = FromUnicode(cp);
    // Valid UTF-8 for a character outside the code page fails at the same offset.
    if (!byte) return fail(start);
    out += static_cast<char>(*byte);
  }
  // On success badOffset is left untouched.
  return out;
}

}  // namespace cp437

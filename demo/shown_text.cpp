#include "demo/shown_text.h"

#include <cstdint>

#include "platform/codepage/cp437.h"

namespace demo {

std::string ShownText(std::string_view cp437Text) {
  std::string out;
  for (char c : cp437Text) cp437::AppendUtf8(out, cp437::Glyph(static_cast<std::uint8_t>(c)));
  return out;
}

std::string ShownUtf8(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) {
      cp437::AppendUtf8(out, cp437::Glyph(byte));
    } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<std::uint8_t>(utf8[i + 1]) < 0xA0) {
      // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
      cp437::AppendUtf8(out, U'\uFFFD');
      ++i;
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

}  // namespace demo

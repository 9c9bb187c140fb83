#include "demo/shown_text.h"

#include <cstdint>

#include "platform/codepage/cp437.h"
#include "platform/safetext/safe_text.h"

namespace demo {

std::string ShownText(std::string_view cp437Text) {
  std::string out;
  for (char c : cp437Text) cp437::AppendUtf8(out, cp437::Glyph(static_cast<std::uint8_t>(c)));
  return out;
}

std::string ShownUtf8(std::string_view utf8) { return safetext::SafeText(utf8); }

}  // namespace demo

#include "tools/rmutil/terminal_text.h"

#include <cstdio>

#include "platform/safetext/safe_text.h"

namespace rmutil {

std::string ForTerminal(std::string_view text) {
  // The locale is read once: it does not change while rmutil runs.
  static const bool utf8 = safetext::LocaleIsUtf8();
  return utf8 ? std::string(text) : safetext::AsciiOnly(text);
}

void SayOnStandardError(std::string_view text) {
  std::fprintf(stderr, "rmutil: %s\n", ForTerminal(safetext::SafeText(text)).c_str());
}

}  // namespace rmutil

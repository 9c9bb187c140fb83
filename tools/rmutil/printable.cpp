#include "tools/rmutil/printable.h"

#include "platform/codepage/cp437.h"
#include "platform/safetext/safe_text.h"

namespace rmutil {

std::string Printable(std::string_view text) { return safetext::SafeText(cp437::ToUtf8(text)); }

std::string Shown(std::string_view text) { return "\"" + Printable(text) + "\""; }

}  // namespace rmutil

#include "platform/recordmanager/postgres/pg_refusal.h"

#include <utility>

namespace rm::pg {
namespace {

std::string& Kept() {
  static std::string line;
  return line;
}

// Initial-exec: the module is loaded with dlopen, and a thread-local of the
// default model there lives in dynamic TLS, which LeakSanitizer's scan at
// exit trips over (its tracer crashes on a slot not yet allocated). Static
// TLS has room for one string in a loaded module.
thread_local std::string failure __attribute__((tls_model("initial-exec")));

}  // namespace

void NoteRefusal(std::string_view message) {
  Kept() = OneLine(message);
  failure = Kept();
}

void NoteFailure(std::string_view message) { failure = OneLine(message); }

std::string TakeFailure() { return std::exchange(failure, std::string()); }

void ClearRefusal() noexcept { Kept().clear(); }

const std::string& LastRefusal() noexcept { return Kept(); }

std::string OneLine(std::string_view message) {
  std::string line;
  while (!message.empty()) {
    const std::size_t end = message.find('\n');
    std::string_view part = message.substr(0, end);
    message = end == std::string_view::npos ? std::string_view() : message.substr(end + 1);
    if (part.starts_with("LOCATION:")) continue;
    for (char c : part) {
      const bool blank = c == ' ' || c == '\t' || c == '\r';
      if (blank && (line.empty() || line.back() == ' ')) continue;
      line += blank ? ' ' : c;
    }
    if (!line.empty() && line.back() != ' ') line += ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace rm::pg

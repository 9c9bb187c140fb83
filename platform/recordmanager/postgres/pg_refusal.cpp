#include "platform/recordmanager/postgres/pg_refusal.h"

#include <utility>

namespace rm::pg {
namespace {

std::string& Kept() {
  static std::string line;
  return line;
}

thread_local std::string failure;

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

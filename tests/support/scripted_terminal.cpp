/*
 * Holds the script as a queue of steps plus a buffer of the current step's keys. ReadKey moves a
 * whole step into the buffer only when the buffer is empty and the caller waits. The step's later
 * keys therefore sit as type-ahead that FlushTypeAhead can drop.
 */
#include "tests/support/scripted_terminal.h"

namespace term {

void ScriptedTerminal::Type(std::string_view plainKeys) {
  for (char c : plainKeys) steps_.push_back({Plain(c)});
}

void ScriptedTerminal::Press(const Key& key) { steps_.push_back({key}); }

void ScriptedTerminal::TypeAhead(std::initializer_list<Key> keys) { steps_.emplace_back(keys); }

Key ScriptedTerminal::ReadKey(bool wait) {
  // A read that does not wait, with nothing buffered, returns an empty Key without taking a step.
  if (buffer_.empty() && wait) {
    if (onWait) onWait(screen_);
    // keySource is asked only once the script is used up. An empty key from it leads to
    // ScriptExhausted.
    if (steps_.empty() && keySource) {
      Key next = keySource(screen_);
      if (!next.empty()) steps_.push_back({std::move(next)});
    }
    if (steps_.empty()) throw ScriptExhausted();
    for (auto& k : steps_.front()) buffer_.push_back(std::move(k));
    steps_.pop_front();
  }
  if (buffer_.empty()) return Key{};
  Key k = std::move(buffer_.front());
  buffer_.pop_front();
  ++keysRead;
  return k;
}

void ScriptedTerminal::FlushTypeAhead() {
  keysFlushed += static_cast<int>(buffer_.size());
  buffer_.clear();
}

void ScriptedTerminal::Tone(int hertz, int ticks) { sounds.push_back({Sound::kTone, hertz, ticks}); }

void ScriptedTerminal::Bell() { sounds.push_back({Sound::kBell, 0, 0}); }

// `keep` marks the end of the last non-blank row, so trailing blank rows are cut. Rows 1 and 3
// holding "a" and "b" give "a\n\nb\n"; an all-blank screen gives "".
std::string ScreenText(const TextScreen& screen) {
  std::string out;
  std::size_t keep = 0;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    std::string row = screen.RowText(r);
    row.erase(row.find_last_not_of(' ') == std::string::npos ? 0 : row.find_last_not_of(' ') + 1);
    out += row;
    if (!row.empty()) keep = out.size();
    out += '\n';
  }
  out.resize(keep);
  if (!out.empty()) out += '\n';
  return out;
}

}  // namespace term

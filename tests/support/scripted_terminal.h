// A terminal back end for tests: keys come from a script, sounds are recorded.
//
// The script is a queue of steps. A step is one or more keys that arrive
// together; the next step arrives only when the program waits for a key with
// none left over, so a test never races the program (no sleeps). Keys of a step
// beyond the first are type-ahead: FlushTypeAhead discards them.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/text_screen.h"

namespace term {

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted : std::exception {
  const char* what() const noexcept override { return "the key script is exhausted"; }
};

struct Sound {
  enum Kind { kTone, kBell } kind;
  int hertz = 0;
  int ticks = 0;
  friend bool operator==(const Sound&, const Sound&) = default;
};

class ScriptedTerminal : public TerminalBackend {
 public:
  explicit ScriptedTerminal(const TextScreen& screen) : screen_(screen) {}

  // Each character a step of its own, as a person types.
  void Type(std::string_view plainKeys);
  // One key as one step.
  void Press(const Key& key);
  // Several keys arriving together: all but the first are type-ahead.
  void TypeAhead(std::initializer_list<Key> keys);

  // Called at every wait for a key, before the key is taken; lets a test look at
  // the screen as the operator sees it.
  std::function<void(const TextScreen&)> onWait;

  // Asked for the next key when the script is used up: a test that chooses each
  // key from what the screen shows. An empty key ends the script.
  std::function<Key(const TextScreen&)> keySource;

  std::vector<Sound> sounds;
  int keysRead = 0;
  int keysFlushed = 0;
  bool ScriptDone() const { return steps_.empty() && buffer_.empty(); }
  std::size_t StepsLeft() const { return steps_.size(); }

  Key ReadKey(bool wait) override;
  void FlushTypeAhead() override;
  void Tone(int hertz, int ticks) override;
  void Bell() override;

 private:
  const TextScreen& screen_;
  std::deque<std::vector<Key>> steps_;
  std::deque<Key> buffer_;
};

// The whole screen as text, one line per row, trailing blanks of each row and
// trailing empty rows removed: for comparing a screen with a text in a test.
std::string ScreenText(const TextScreen& screen);

}  // namespace term

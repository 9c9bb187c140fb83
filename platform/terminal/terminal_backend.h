// The back end behind the text screen: it shows the screen model and reads keys.
//
// CursesTerminal shows the model in a real terminal through ncursesw; the
// tests' ScriptedTerminal (tests/support) feeds keys from a script.
#pragma once

#include "platform/terminal/keys.h"

namespace term {

class TerminalBackend {
 public:
  virtual ~TerminalBackend() = default;

  // Shows the screen model as it stands now, cursor included, then reads one key.
  // With `wait` false it returns an empty key when none has been typed; with
  // `wait` true it blocks, using no CPU, until one arrives.
  virtual Key ReadKey(bool wait) = 0;

  // Shows the screen model as it stands now without reading a key, so that a
  // notice shown while the program is busy reaches the terminal, and the keys
  // typed meanwhile stay for later, in order.
  virtual void Show() {}

  // Discards every key typed and not yet read.
  virtual void FlushTypeAhead() = 0;

  // A tone of a frequency (Hz) and a duration in clock ticks of 1/18.2 s.
  virtual void Tone(int hertz, int ticks) = 0;

  // The terminal's own short signal.
  virtual void Bell() = 0;
};

}  // namespace term

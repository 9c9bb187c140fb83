// Turning what curses reads from the terminal into the program's keys.
//
// curses gives either a character (OK) or a key code (KEY_CODE_YES) for a
// sequence that it knows: from terminfo, or from the decoder's own table
// (key_sequences.h), which BindKeySequences teaches it and which wins where the
// two differ. DecodeKey is the one place that maps those to PC keys; it also
// eats the escape sequences nobody knows, so that an unknown function key never
// reaches the program as a stray ESC followed by text, and reads Alt with a key.
#pragma once

#include <cwchar>
#include <functional>
#include <optional>

#include "platform/terminal/keys.h"

namespace term {

// One unit of input as wget_wch reports it.
struct CursesInput {
  bool keyCode = false;  // true: `value` is a KEY_* code; false: a character
  wint_t value = 0;
  friend bool operator==(const CursesInput&, const CursesInput&) = default;
};

// Where DecodeKey reads the rest of an escape sequence: `next` returns the next
// input only if it has already arrived (it never waits), `pushBack` puts one
// back so that the next read gives it again.
struct CursesInputSource {
  std::function<std::optional<CursesInput>()> next;
  std::function<void(CursesInput)> pushBack;
};

// The key that `first` (with what immediately follows it) stands for, or nothing
// when it has no PC equivalent and is to be dropped. KEY_RESIZE is not a key: the
// caller handles it before asking here.
//
// Choices: Backspace arrives as 8 whether the terminal sends 8, 127 or its kbs
// sequence; ENTER as 13 whether it sends 13, 10 or the keypad's Enter; the keypad's
// corner keys as Home, End, PgUp and PgDn. A character is the code page 437 byte
// with the same look; one the code page lacks is dropped.
//
// After an ESC curses has already waited the escape delay for a sequence it
// knows, so what is here at once came with the ESC:
// - nothing: ESC;
// - "[" or "O" and a character: a sequence nobody knows, dropped whole;
// - any other printable character ("[" and "O" too when nothing follows them):
//   Alt with that key, as rxvt-unicode and st send it, decoded as the PC's
//   extended key for it (AltKey); one the PC keyboard has no key for drops the
//   pair. A letter typed ahead right behind an ESC reads the same way: the bytes
//   carry no time;
// - anything else (a control character such as ENTER, another ESC, a key code):
//   ESC, and what follows is read next.
std::optional<Key> DecodeKey(CursesInput first, const CursesInputSource& more);

// How long, in milliseconds, curses waits after an ESC for the rest of a key's
// sequence: the ESCDELAY environment variable's value (`setting`, nullptr when
// unset) when it is a whole number of milliseconds, 25 otherwise. A lone ESC acts
// after that wait; a longer one suits a slow link that splits sequences.
int EscapeDelayMs(const char* setting);

// Teaches curses every sequence of the decoder's table, so that it waits for a
// sequence that arrives in pieces and reports it whole; a sequence its terminfo
// entry binds to another key is bound anew. Call after keypad() is on.
void BindKeySequences();

}  // namespace term

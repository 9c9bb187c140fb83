// Turning what curses reads from the terminal into the program's keys.
//
// curses gives either a character (OK) or a key code (KEY_CODE_YES) for a
// sequence that terminfo, or one of the sequences added by DefineExtraKeySequences,
// names. DecodeKey is the one place that maps those to PC keys, and it also eats
// the escape sequences curses does not know, so that an unknown function key never
// reaches the program as a stray ESC followed by text.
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

// Where DecodeKey reads the rest of an escape sequence: `next` answers the next
// input only if it has already arrived (it never waits), `pushBack` returns one
// input so that the next read gives it again.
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
// corner keys as Home, End, PgUp and PgDn; Find and Select (what some vt220-style
// entries call the keys sending ESC[1~ and ESC[4~) as Home and End. A character is
// the code page 437 byte with the same look; one the code page lacks is dropped.
// An ESC with nothing right behind it is ESC; ESC followed at once by "[" or "O" is
// an unknown sequence and is dropped whole; ESC followed by anything else is ESC,
// and what follows is read next (type-ahead, or Alt with a key, which the PC would
// not give us anyway).
std::optional<Key> DecodeKey(CursesInput first, const CursesInputSource& more);

// Teaches curses the sequences that common terminals send but their terminfo entry
// may not list: the Home/End and F1-F4 variants of xterm, tmux, rxvt and the Linux
// console, the arrows in both cursor-key modes. Only sequences that curses does not
// know yet are added. Call after keypad() is on.
void DefineExtraKeySequences();

}  // namespace term

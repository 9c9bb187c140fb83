// What terminals send for the PC's keys, as the key decoder reads it.
//
// This is the one place that says which escape sequence means which key. Every
// sequence here is decoded as listed whatever the terminal's terminfo entry says
// or lacks; terminfo is left to name only the keys of terminals this table does
// not know.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/terminal/keys.h"

namespace term {

// An escape sequence and the PC key it stands for.
struct KeySequence {
  std::string_view bytes;
  Key key;
};

// The sequences of xterm, tmux, screen, rxvt-unicode, st and the Linux console
// for the keys the PC has:
// - Home and End in their CSI, SS3 and vt220 forms (ESC[1~ and ESC[4~ are Find
//   and Select on a vt220, the keys standing where the PC has Home and End);
// - F1 to F12, F1-F4 also as SS3 and rxvt's ESC[11~..ESC[14~, F1-F5 as the Linux
//   console's ESC[[A..ESC[[E;
// - the arrows in both cursor-key modes, Ins, Del, PgUp, PgDn;
// - the keypad in application mode with NumLock off (ESC O and a letter, the
//   vt100 keypad codes of the digit keys): on the PC these are the grey keys
//   printed on them, 8 Up, 2 Down, 4 Left, 6 Right, 7 Home, 1 End, 9 PgUp, 3 PgDn,
//   0 Ins and "." Del. Keypad 5 has no key there and is not listed. Its Enter is
//   ENTER, and + - * / (which NumLock does not change) are those characters. With
//   NumLock on, the terminals send the digits themselves.
// No sequence is the beginning of another.
std::span<const KeySequence> KeySequences();

// What the PC reports for Alt with the key that types `c` on a US keyboard, Shift
// or not: an extended key (Alt+H is scan code 35, Alt+1 is 120), or for Alt+Space
// the blank itself. Nothing for a character that no key of that keyboard types.
std::optional<Key> AltKey(char32_t c);

}  // namespace term

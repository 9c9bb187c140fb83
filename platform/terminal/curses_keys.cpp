#include "platform/terminal/curses_keys.h"

#include <ncursesw/curses.h>

#include <charconv>
#include <cstring>

#include "platform/codepage/cp437.h"
#include "platform/terminal/key_sequences.h"

namespace term {
namespace {

constexpr wint_t kEsc = 27;

// The key codes curses reports for the decoder's own sequences: the sequence's
// place in the table counted from here, above the codes that curses gives to
// terminfo's own keys and its extended capabilities (KEY_MAX and a few hundred).
constexpr int kFirstSequenceCode = 0x2000;

// Short enough that ESC feels immediate, long enough for a local terminal to
// deliver a whole sequence.
constexpr int kDefaultEscapeDelayMs = 25;

std::optional<Key> FromKeyCode(wint_t code) {
  const auto sequences = KeySequences();
  const auto first = static_cast<wint_t>(kFirstSequenceCode);
  if (code >= first && code - first < sequences.size()) return sequences[code - first].key;
  if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(10)))
    return Extended(static_cast<std::uint8_t>(kScanF1 + (code - KEY_F(1))));
  switch (code) {
    case KEY_F(11): return Extended(kScanF11);
    case KEY_F(12): return Extended(kScanF12);
    case KEY_UP: return keys::Up;
    case KEY_DOWN: return keys::Down;
    case KEY_LEFT: return keys::Left;
    case KEY_RIGHT: return keys::Right;
    case KEY_HOME: case KEY_FIND: case KEY_A1: return keys::Home;
    case KEY_END: case KEY_SELECT: case KEY_C1: return keys::End;
    case KEY_PPAGE: case KEY_A3: return keys::PgUp;
    case KEY_NPAGE: case KEY_C3: return keys::PgDn;
    case KEY_IC: return Extended(kScanIns);
    case KEY_DC: return keys::Del;
    case KEY_BACKSPACE: return keys::Backspace;
    case KEY_ENTER: return keys::Enter;
    case KEY_BTAB: return Extended(15);  // Shift-Tab, as the PC reports it
    default: return std::nullopt;
  }
}

std::optional<Key> FromCharacter(wint_t ch) {
  switch (ch) {
    case 0: return std::nullopt;  // Ctrl-@: the PC gives no plain key for it
    case 127: return keys::Backspace;
    case 10: case 13: return keys::Enter;
    default: break;
  }
  auto byte = cp437::FromUnicode(static_cast<char32_t>(ch));
  if (!byte) return std::nullopt;
  return Plain(static_cast<char>(*byte));
}

// A character that a key types: not a C0 or C1 control, not DEL.
bool IsPrintable(wint_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); }

// Reads the rest of a CSI sequence (ESC [ params intermediates final) and drops
// it. The Linux console's F1-F5 (ESC [ [ A..E) carry one more byte after "[[".
void SkipControlSequence(const CursesInputSource& more) {
  bool first = true;
  while (auto in = more.next()) {
    if (in->keyCode) { more.pushBack(*in); return; }
    if (first && in->value == '[') { more.next(); return; }
    first = false;
    if (in->value >= 0x40 && in->value <= 0x7E) return;  // the final byte
    if (in->value < 0x20 || in->value > 0x3F) { more.pushBack(*in); return; }
  }
}

}  // namespace

std::optional<Key> DecodeKey(CursesInput first, const CursesInputSource& more) {
  if (first.keyCode) return FromKeyCode(first.value);
  if (first.value != kEsc) return FromCharacter(first.value);

  auto next = more.next();
  if (!next) return keys::Esc;
  if (next->keyCode || !IsPrintable(next->value)) {
    more.pushBack(*next);
    return keys::Esc;
  }
  if (next->value == '[' || next->value == 'O') {
    auto after = more.next();
    if (after && !after->keyCode) {
      if (next->value == '[') {
        more.pushBack(*after);
        SkipControlSequence(more);
      }  // else SS3, whose one byte was `after`
      return std::nullopt;
    }
    if (after) more.pushBack(*after);
  }
  return AltKey(static_cast<char32_t>(next->value));
}

int EscapeDelayMs(const char* setting) {
  if (setting == nullptr) return kDefaultEscapeDelayMs;
  const char* end = setting + std::strlen(setting);
  int ms = -1;
  auto [stop, error] = std::from_chars(setting, end, ms);
  if (error != std::errc{} || stop != end || stop == setting || ms < 0) return kDefaultEscapeDelayMs;
  return ms;
}

void BindKeySequences() {
  const auto sequences = KeySequences();
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const std::string bytes(sequences[i].bytes);
    define_key(bytes.c_str(), kFirstSequenceCode + static_cast<int>(i));
  }
}

}  // namespace term

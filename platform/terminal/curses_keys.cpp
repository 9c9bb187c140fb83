#include "platform/terminal/curses_keys.h"

#include <ncursesw/curses.h>

#include "platform/codepage/cp437.h"

namespace term {
namespace {

constexpr wint_t kEsc = 27;

std::optional<Key> FromKeyCode(wint_t code) {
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

bool IsChar(const std::optional<CursesInput>& in, wint_t c) {
  return in && !in->keyCode && in->value == c;
}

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

  // curses has already waited the escape delay for a sequence it knows; what is
  // here at once behind the ESC came with it.
  auto next = more.next();
  if (!next) return keys::Esc;
  if (IsChar(next, '[')) {
    if (auto after = more.next()) {
      more.pushBack(*after);
      SkipControlSequence(more);
      return std::nullopt;
    }
  } else if (IsChar(next, 'O')) {
    if (auto after = more.next()) {  // SS3 and its one byte
      if (after->keyCode) more.pushBack(*after);
      return std::nullopt;
    }
  }
  more.pushBack(*next);
  return keys::Esc;
}

void DefineExtraKeySequences() {
  struct Sequence {
    const char* text;
    int code;
  };
  static constexpr Sequence kSequences[] = {
      {"\033[H", KEY_HOME},   {"\033OH", KEY_HOME},   {"\033[1~", KEY_HOME},  {"\033[7~", KEY_HOME},
      {"\033[F", KEY_END},    {"\033OF", KEY_END},    {"\033[4~", KEY_END},   {"\033[8~", KEY_END},
      {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},   {"\033OS", KEY_F(4)},
      {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
      {"\033[[A", KEY_F(1)},  {"\033[[B", KEY_F(2)},  {"\033[[C", KEY_F(3)},  {"\033[[D", KEY_F(4)},
      {"\033[[E", KEY_F(5)},  {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)}, {"\033[18~", KEY_F(7)},
      {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
      {"\033[23~", KEY_F(11)}, {"\033[24~", KEY_F(12)},
      {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},  {"\033[D", KEY_LEFT},
      {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},   {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},
      {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},    {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
      {"\033OM", KEY_ENTER},
  };
  for (const auto& s : kSequences) {
    if (key_defined(s.text) == 0) define_key(s.text, s.code);
  }
}

}  // namespace term

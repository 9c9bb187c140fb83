// Key decoding of the curses back end, without a terminal: what curses reports
// for a key, and what the program must get.
#include <gtest/gtest.h>
#include <ncursesw/curses.h>

#include <deque>

#include "platform/terminal/curses_keys.h"

namespace term {
namespace {

CursesInput Ch(wint_t c) { return {false, c}; }
CursesInput Code(int c) { return {true, static_cast<wint_t>(c)}; }

// The input that follows the first one, as if it had all arrived at once.
struct Pending {
  std::deque<CursesInput> inputs;
  CursesInputSource Source() {
    return {[this]() -> std::optional<CursesInput> {
              if (inputs.empty()) return std::nullopt;
              CursesInput in = inputs.front();
              inputs.pop_front();
              return in;
            },
            [this](CursesInput in) { inputs.push_front(in); }};
  }
};

std::optional<Key> Decode(CursesInput first, Pending& pending) { return DecodeKey(first, pending.Source()); }

TEST(CursesKeys, SingleInputsBecomePcKeys) {
  struct Case {
    CursesInput in;
    std::optional<Key> key;
  } cases[] = {
      {Ch(127), keys::Backspace},       {Ch(8), keys::Backspace},      {Code(KEY_BACKSPACE), keys::Backspace},
      {Ch(13), keys::Enter},            {Ch(10), keys::Enter},         {Code(KEY_ENTER), keys::Enter},
      {Code(KEY_F(1)), keys::F1},       {Code(KEY_F(10)), keys::F10},  {Code(KEY_F(12)), Extended(kScanF12)},
      {Code(KEY_FIND), keys::Home},     {Code(KEY_SELECT), keys::End}, {Code(KEY_C3), keys::PgDn},
      {Code(KEY_DC), keys::Del},        {Code(KEY_IC), Extended(kScanIns)},
      {Ch('a'), Plain('a')},            {Ch(9), Plain('\t')},
      {Ch(0x00E9), Plain('\x82')},      // é is byte 130 of the code page
      {Ch(0x4E2D), std::nullopt},       // not in the code page
      {Ch(0), std::nullopt},            {Code(KEY_F(13)), std::nullopt},
      {Code(KEY_MOUSE), std::nullopt},
  };
  for (const auto& c : cases) {
    Pending none;
    EXPECT_EQ(Decode(c.in, none), c.key) << "input " << c.in.value << (c.in.keyCode ? " (key code)" : "");
  }
}

// ESC and what arrived with it: the key, and what is left to read after it.
TEST(CursesKeys, EscapeAndWhatFollowsIt) {
  struct Case {
    const char* what;
    std::deque<CursesInput> after;
    std::optional<Key> key;
    std::deque<CursesInput> left;
  } cases[] = {
      {"lone ESC", {}, keys::Esc, {}},
      {"ESC twice", {Ch(27)}, keys::Esc, {Ch(27)}},
      {"ESC, then a letter typed ahead", {Ch('a')}, keys::Esc, {Ch('a')}},
      {"ESC, then a key curses knows", {Code(KEY_UP)}, keys::Esc, {Code(KEY_UP)}},
      {"ESC, then [ alone", {Ch('[')}, keys::Esc, {Ch('[')}},
      {"unknown CSI (Ctrl-Up)", {Ch('['), Ch('1'), Ch(';'), Ch('5'), Ch('A'), Ch('x')}, std::nullopt, {Ch('x')}},
      {"bracketed paste mark", {Ch('['), Ch('2'), Ch('0'), Ch('0'), Ch('~')}, std::nullopt, {}},
      {"Linux console F1 form", {Ch('['), Ch('['), Ch('A'), Ch('x')}, std::nullopt, {Ch('x')}},
      {"unknown SS3", {Ch('O'), Ch('X'), Ch('y')}, std::nullopt, {Ch('y')}},
  };
  for (auto& c : cases) {
    Pending pending{c.after};
    EXPECT_EQ(Decode(Ch(27), pending), c.key) << c.what;
    EXPECT_EQ(pending.inputs, c.left) << c.what;
  }
}

}  // namespace
}  // namespace term

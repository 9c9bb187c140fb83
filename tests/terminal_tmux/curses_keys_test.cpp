// Key decoding of the curses back end, without a terminal: what curses reports
// for a key, and what the program must get.
#include <gtest/gtest.h>
#include <ncursesw/curses.h>

#include <deque>

#include "platform/terminal/curses_keys.h"
#include "platform/terminal/key_sequences.h"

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
      {"ESC, then ENTER typed ahead", {Ch(13)}, keys::Esc, {Ch(13)}},
      {"ESC, then Backspace as 127", {Ch(127)}, keys::Esc, {Ch(127)}},
      {"ESC, then a key curses knows", {Code(KEY_UP)}, keys::Esc, {Code(KEY_UP)}},
      {"Alt+h", {Ch('h')}, Extended(35), {}},
      {"Alt+H, then a letter", {Ch('H'), Ch('x')}, Extended(35), {Ch('x')}},
      {"Alt+[ alone", {Ch('[')}, Extended(26), {}},
      {"Alt+O alone", {Ch('O')}, Extended(24), {}},
      {"Alt+O, then a key curses knows", {Ch('O'), Code(KEY_UP)}, Extended(24), {Code(KEY_UP)}},
      {"Alt+Space", {Ch(' ')}, Plain(' '), {}},
      {"Alt with a key the PC keyboard lacks", {Ch(0x00E9), Ch('x')}, std::nullopt, {Ch('x')}},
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

// Alt with a key is the PC's extended key for it; the ends of each row of the
// keyboard, where a row out by one shows.
TEST(CursesKeys, AltWithAKeyAsThePcReportsIt) {
  struct Case {
    char32_t c;
    std::optional<Key> key;
  } cases[] = {
      {'1', Extended(120)}, {'0', Extended(129)}, {'=', Extended(131)}, {'+', Extended(131)}, {'!', Extended(120)},
      {'q', Extended(16)},  {'p', Extended(25)},  {']', Extended(27)},  {'{', Extended(26)},
      {'a', Extended(30)},  {'h', Extended(35)},  {'H', Extended(35)},  {'`', Extended(41)},  {'"', Extended(40)},
      {'\\', Extended(43)}, {'|', Extended(43)},
      {'z', Extended(44)},  {'m', Extended(50)},  {'/', Extended(53)},  {'?', Extended(53)},
      {' ', Plain(' ')},    {'\t', std::nullopt}, {0x7F, std::nullopt}, {0x00E9, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AltKey(c.c), c.key) << "Alt with U+" << std::hex << int(c.c);
}

TEST(CursesKeys, EscapeDelayFromTheEnvironment) {
  struct Case {
    const char* setting;
    int ms;
  } cases[] = {
      {nullptr, 25}, {"0", 0}, {"300", 300}, {"", 25}, {"abc", 25}, {"-5", 25}, {"12ms", 25}, {" 7", 25},
      {"99999999999", 25},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeDelayMs(c.setting), c.ms) << (c.setting ? c.setting : "(unset)");
}

}  // namespace
}  // namespace term

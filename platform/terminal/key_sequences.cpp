#include "platform/terminal/key_sequences.h"

#include <cstdint>

namespace term {

std::span<const KeySequence> KeySequences() {
  // Built on first use: the keys are strings, and keys::* may not be made yet
  // while other files' statics are.
  static const KeySequence kTable[] = {
      {"\033[H", Extended(kScanHome)},   {"\033OH", Extended(kScanHome)},
      {"\033[1~", Extended(kScanHome)},  {"\033[7~", Extended(kScanHome)},
      {"\033[F", Extended(kScanEnd)},    {"\033OF", Extended(kScanEnd)},
      {"\033[4~", Extended(kScanEnd)},   {"\033[8~", Extended(kScanEnd)},

      {"\033OP", Extended(kScanF1)},     {"\033OQ", Extended(kScanF2)},
      {"\033OR", Extended(kScanF3)},     {"\033OS", Extended(kScanF4)},
      {"\033[11~", Extended(kScanF1)},   {"\033[12~", Extended(kScanF2)},
      {"\033[13~", Extended(kScanF3)},   {"\033[14~", Extended(kScanF4)},
      {"\033[[A", Extended(kScanF1)},    {"\033[[B", Extended(kScanF2)},
      {"\033[[C", Extended(kScanF3)},    {"\033[[D", Extended(kScanF4)},
      {"\033[[E", Extended(kScanF5)},    {"\033[15~", Extended(kScanF5)},
      {"\033[17~", Extended(kScanF6)},   {"\033[18~", Extended(kScanF7)},
      {"\033[19~", Extended(kScanF8)},   {"\033[20~", Extended(kScanF9)},
      {"\033[21~", Extended(kScanF10)},  {"\033[23~", Extended(kScanF11)},
      {"\033[24~", Extended(kScanF12)},

      {"\033[A", Extended(kScanUp)},     {"\033[B", Extended(kScanDown)},
      {"\033[C", Extended(kScanRight)},  {"\033[D", Extended(kScanLeft)},
      {"\033OA", Extended(kScanUp)},     {"\033OB", Extended(kScanDown)},
      {"\033OC", Extended(kScanRight)},  {"\033OD", Extended(kScanLeft)},
      {"\033[2~", Extended(kScanIns)},   {"\033[3~", Extended(kScanDel)},
      {"\033[5~", Extended(kScanPgUp)},  {"\033[6~", Extended(kScanPgDn)},

      // The keypad, application mode, NumLock off.
      {"\033Ox", Extended(kScanUp)},     {"\033Or", Extended(kScanDown)},
      {"\033Ot", Extended(kScanLeft)},   {"\033Ov", Extended(kScanRight)},
      {"\033Ow", Extended(kScanHome)},   {"\033Oq", Extended(kScanEnd)},
      {"\033Oy", Extended(kScanPgUp)},   {"\033Os", Extended(kScanPgDn)},
      {"\033Op", Extended(kScanIns)},    {"\033On", Extended(kScanDel)},
      {"\033OM", Plain('\r')},           {"\033Ok", Plain('+')},
      {"\033Om", Plain('-')},            {"\033Oj", Plain('*')},
      {"\033Oo", Plain('/')},
  };
  return kTable;
}

namespace {

// A run of neighbouring keys on a US PC keyboard whose Alt scan codes count up
// from `firstScan`: what each key types unshifted and shifted.
struct KeyRun {
  std::string_view plain;
  std::string_view shifted;
  std::uint8_t firstScan;
};

constexpr KeyRun kAltRuns[] = {
    {"1234567890-=", "!@#$%^&*()_+", 120},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\", "|", 43},
    {"zxcvbnm,./", "ZXCVBNM<>?", 44},
};

}  // namespace

std::optional<Key> AltKey(char32_t c) {
  if (c == ' ') return Plain(' ');  // the PC's Alt+Space is the blank
  if (c < 0x21 || c > 0x7E) return std::nullopt;
  const char ch = static_cast<char>(c);
  for (const auto& run : kAltRuns) {
    for (std::string_view keys : {run.plain, run.shifted}) {
      if (auto at = keys.find(ch); at != std::string_view::npos)
        return Extended(static_cast<std::uint8_t>(run.firstScan + at));
    }
  }
  return std::nullopt;
}

}  // namespace term

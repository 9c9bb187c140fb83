// term-keyshow: shows a framed box and the last key the terminal back end decoded,
// for the tmux test to drive. 'q' ends it normally; 'x' throws out of main, to see
// the terminal put back on that way out too.
//
// The status row reads "#<n> KEY <name>", n counting the keys decoded, so that the
// test sees a key that went missing or arrived twice. Row 22 shows the process id,
// for the test to send signals to.
#include <unistd.h>

#include <clocale>
#include <stdexcept>
#include <string>

#include "platform/terminal/curses_terminal.h"
#include "platform/terminal/text_screen.h"
#include "screen/text_screen_helpers.h"

namespace {

using term::Cell;
using term::Key;
using term::TextScreen;

void Write(TextScreen& s, int row, int col, const std::string& text, std::uint8_t attr) {
  for (char ch : text) s.Put(row, col++, Cell{static_cast<std::uint8_t>(ch), attr});
}

void DrawBox(TextScreen& s, int top, int left, int bottom, int right, const std::string& title) {
  constexpr std::uint8_t kAttr = 0x1F;  // white on blue
  // A blank inside framed with double lines, as the lookup window is drawn.
  for (int r = top + 1; r < bottom; ++r)
    for (int c = left + 1; c < right; ++c) s.Put(r, c, Cell{' ', kAttr});
  screen::TextScreenHelpers(s).DrawBox(top, left, bottom, right, 2, kAttr);
  Write(s, top, left + 2, " " + title + " ", kAttr);
}

std::string KeyName(const Key& key) {
  if (term::IsExtended(key)) {
    switch (term::ScanCode(key)) {
      case term::kScanHome: return "HOME";
      case term::kScanUp: return "UP";
      case term::kScanPgUp: return "PGUP";
      case term::kScanLeft: return "LEFT";
      case term::kScanRight: return "RIGHT";
      case term::kScanEnd: return "END";
      case term::kScanDown: return "DOWN";
      case term::kScanPgDn: return "PGDN";
      case term::kScanIns: return "INS";
      case term::kScanDel: return "DEL";
      case term::kScanF11: return "F11";
      case term::kScanF12: return "F12";
      default: break;
    }
    int scan = term::ScanCode(key);
    if (scan >= term::kScanF1 && scan <= term::kScanF10) return "F" + std::to_string(scan - term::kScanF1 + 1);
    return "EXT " + std::to_string(scan);
  }
  auto ch = static_cast<unsigned char>(key[0]);
  if (key == term::keys::Esc) return "ESC";
  if (key == term::keys::Enter) return "ENTER";
  if (key == term::keys::Backspace) return "BACKSPACE";
  if (ch >= 32 && ch < 127) return std::string("'") + key + "'";
  return "CHR " + std::to_string(ch);
}

void DrawScreen(TextScreen& s) {
  s.Fill(Cell{' ', 0x07});
  DrawBox(s, 3, 10, 12, 60, "Key show");
  Write(s, 5, 13, "Press keys; q ends.", 0x1F);
  // The marker triangle and the arrows of code page 437.
  s.Put(7, 13, Cell{16, 0x1E});
  Write(s, 7, 15, "marker", 0x1E);
  s.Put(8, 13, Cell{24, 0x1F});
  s.Put(8, 14, Cell{25, 0x1F});
  // Bright yellow on blue, and black on light grey: colour mapping and reverse;
  // then a bright background (white on bright blue).
  Write(s, 10, 13, "BRIGHT", 0x1E);
  Write(s, 10, 20, "BAR", 0x70);
  Write(s, 10, 24, "BG", 0x9F);
  // The lower-right cell, which curses writes only with care.
  s.Put(25, 80, Cell{'*', 0x07});
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  TextScreen screen;
  DrawScreen(screen);
  Write(screen, 22, 1, "pid " + std::to_string(getpid()), 0x07);
  screen.cursorRow = 20;
  screen.cursorCol = 1;
  term::CursesTerminal terminal(screen);
  int count = 0;
  for (;;) {
    Key key = terminal.ReadKey(true);
    if (key == "q") break;
    if (key == "x") throw std::runtime_error("thrown out of main on purpose");
    ++count;
    std::string status = "#" + std::to_string(count) + " KEY " + KeyName(key);
    status.resize(TextScreen::kColumns, ' ');
    Write(screen, 20, 1, status, 0x07);
    screen.cursorCol = 1;
  }
  return 0;
}

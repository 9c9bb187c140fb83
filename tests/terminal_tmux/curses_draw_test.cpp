// What the curses back end hands curses for the screen: after a draw, every cell
// of curses' window holds the model's character in its attribute's look, whether
// the cell went in a stretch of its row, alone, or was left as it was.
#include <gtest/gtest.h>
#include <ncursesw/curses.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/codepage/cp437.h"
#include "platform/terminal/curses_colours.h"
#include "platform/terminal/curses_terminal.h"
#include "platform/terminal/text_screen.h"

namespace term {
namespace {

// A UTF-8 curses session on a pseudo-terminal of 80 x 25; what it writes is
// read and dropped.
class DrawnScreen {
 public:
  DrawnScreen() {
    oldLocale_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) throw std::runtime_error("no C.UTF-8 locale");
    struct winsize size {};
    size.ws_row = TextScreen::kRows;
    size.ws_col = TextScreen::kColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    out_ = fdopen(dup(slave_), "w");
    in_ = fdopen(dup(slave_), "r");
    drain_ = std::thread([fd = master_] {
      char buffer[4096];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    });
    terminal_ = std::make_unique<CursesTerminal>(screen, out_, in_, "xterm-256color");
  }

  ~DrawnScreen() {
    terminal_.reset();
    std::fclose(out_);
    std::fclose(in_);
    close(slave_);
    drain_.join();
    close(master_);
    std::setlocale(LC_ALL, oldLocale_.c_str());
  }

  void Draw() { terminal_->ReadKey(false); }

  // The first cell of curses' window that differs from the model, or "": its
  // character, and its look by the colours its pair stands for (pair numbers
  // depend on the order in which looks first appeared).
  std::string FirstDifference() {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      for (int c = 1; c <= TextScreen::kColumns; ++c) {
        const Cell want = screen.At(r, c);
        const CellStyle look = StyleFor(want.attr, COLORS);
        cchar_t got{};
        mvwin_wch(stdscr, r - 1, c - 1, &got);
        wchar_t text[CCHARW_MAX + 1] = {};
        attr_t attrs = 0;
        short pair = 0;
        getcchar(&got, text, &attrs, &pair, nullptr);
        short fg = -1, bg = -1;
        if (pair != 0) pair_content(pair, &fg, &bg);
        const auto glyph = static_cast<wchar_t>(cp437::Glyph(want.ch));
        const bool charWrong = wcwidth(glyph) == 1 && text[0] != glyph;
        const bool colourWrong = look.coloured ? pair == 0 || fg != look.fg || bg != look.bg : pair != 0;
        const bool boldWrong = ((attrs & A_BOLD) != 0) != look.bold;
        const bool reverseWrong = ((attrs & A_REVERSE) != 0) != look.reverse;
        if (charWrong || colourWrong || boldWrong || reverseWrong)
          return "row " + std::to_string(r) + " column " + std::to_string(c) + ": U+" +
                 std::to_string(static_cast<unsigned>(text[0])) + " attrs " + std::to_string(attrs) + " colours " +
                 std::to_string(fg) + "/" + std::to_string(bg) + ", not U+" + std::to_string(static_cast<unsigned>(glyph)) +
                 " bold " + std::to_string(look.bold) + " reverse " + std::to_string(look.reverse) + " colours " +
                 std::to_string(look.fg) + "/" + std::to_string(look.bg);
      }
    }
    return "";
  }

  TextScreen screen;

 private:
  std::string oldLocale_;
  int master_ = -1;
  int slave_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  std::thread drain_;
  std::unique_ptr<CursesTerminal> terminal_;
};

TEST(CursesDraw, EveryCellShowsTheModelAfterWholeAndPartialDraws) {
  DrawnScreen drawn;
  // Every byte, in far more (byte, attribute) pairs than the cells curses is
  // handed are built for, so built cells are replaced as the draw goes.
  for (int r = 1; r <= TextScreen::kRows; ++r)
    for (int c = 1; c <= TextScreen::kColumns; ++c)
      drawn.screen.Put(r, c, {static_cast<std::uint8_t>(r * 80 + c), static_cast<std::uint8_t>((r * 37 + c * 11) % 96)});
  drawn.Draw();
  EXPECT_EQ(drawn.FirstDifference(), "");

  // Changes here and there: stretches broken by cells left as they were,
  // single cells, a whole row, and the lower-right corner.
  for (int c = 1; c <= TextScreen::kColumns; c += 7) drawn.screen.Put(3, c, {'x', 0x1F});
  for (int c = 1; c <= TextScreen::kColumns; ++c) drawn.screen.Put(10, c, {static_cast<std::uint8_t>(0xC4), 0x4E});
  drawn.screen.Put(12, 40, {0xDB, 0x07});
  drawn.screen.Put(25, 80, {'Z', 0x70});
  drawn.Draw();
  EXPECT_EQ(drawn.FirstDifference(), "");
}

// A first screen mostly of blanks in a colour (as every screen of the program
// is): the blanks left to curses' fill show in that colour too.
TEST(CursesDraw, AFirstScreenOfColouredBlanksShowsThemAll) {
  DrawnScreen drawn;
  drawn.screen.Fill({' ', 0x1F});
  const std::string title = "SHIPPING ADDRESS MAINTENANCE";
  for (std::size_t i = 0; i < title.size(); ++i)
    drawn.screen.Put(1, 3 + static_cast<int>(i), {static_cast<std::uint8_t>(title[i]), 0x1E});
  for (int c = 1; c <= TextScreen::kColumns; ++c) drawn.screen.Put(2, c, {0xCD, 0x1F});
  drawn.screen.Put(12, 40, {' ', 0x70});
  drawn.Draw();
  EXPECT_EQ(drawn.FirstDifference(), "");
}

}  // namespace
}  // namespace term

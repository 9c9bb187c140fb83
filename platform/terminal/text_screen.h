// The text screen: an 80 x 25 model of the PC's text-mode screen memory.
//
// Every cell holds a code page 437 character and an attribute (low nibble the
// foreground colour, high nibble the background). The console and the screen
// helpers both work on this one model, as both work on screen memory on the PC;
// a terminal back end shows it and reads the keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace term {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // Rows and columns are 1-based. Positions outside the screen read as a blank
  // and are not written.
  Cell At(int row, int col) const;
  void Put(int row, int col, Cell cell);

  // Every cell blank in the given attribute.
  void Fill(Cell cell);
  // Moves rows 2 to 25 up one row and blanks row 25 in the given attribute.
  void ScrollUp(std::uint8_t attr);

  // The cursor: position and visibility, and the colour of the next write.
  int cursorRow = 1;
  int cursorCol = 1;
  bool cursorVisible = true;
  std::uint8_t colour = 0x07;

  // A row's characters as UTF-8 glyphs, trailing blanks kept (80 glyphs).
  std::string RowText(int row) const;
  // A row's raw bytes, 80 of them.
  std::string RowBytes(int row) const;

  static bool OnScreen(int row, int col) {
    return row >= 1 && row <= kRows && col >= 1 && col <= kColumns;
  }

 private:
  std::array<Cell, kRows * kColumns> cells_{};
};

}  // namespace term

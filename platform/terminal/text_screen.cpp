/*
 * Keeps the screen as one row-major array, cell (row, col) at index (row - 1) x 80 + (col - 1);
 * off-screen reads give a default blank and off-screen writes are dropped.
 */
#include "platform/terminal/text_screen.h"

#include <algorithm>

#include "platform/codepage/cp437.h"

namespace term {

Cell TextScreen::At(int row, int col) const {
  if (!OnScreen(row, col)) return Cell{};
  return cells_[(row - 1) * kColumns + (col - 1)];
}

void TextScreen::Put(int row, int col, Cell cell) {
  if (!OnScreen(row, col)) return;
  cells_[(row - 1) * kColumns + (col - 1)] = cell;
}

void TextScreen::Fill(Cell cell) { cells_.fill(cell); }

void TextScreen::ScrollUp(std::uint8_t attr) {
  // Every row shifts up 80 cells, overwriting row 1.
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attr});
}

std::string TextScreen::RowText(int row) const {
  std::string out;
  // Each CP437 byte becomes a UTF-8 glyph, so the result can exceed 80 bytes.
  for (int c = 1; c <= kColumns; ++c) cp437::AppendUtf8(out, cp437::Glyph(At(row, c).ch));
  return out;
}

std::string TextScreen::RowBytes(int row) const {
  std::string out;
  for (int c = 1; c <= kColumns; ++c) out += static_cast<char>(At(row, c).ch);
  return out;
}

}  // namespace term

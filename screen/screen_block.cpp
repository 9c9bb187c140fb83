/*
 * Copies a rectangle of screen cells, bounds included, into a byte buffer and back, character then
 * attribute per cell, row by row; the same bounds restore what was saved.
 */
#include "screen/text_screen_helpers.h"

namespace screen {

void TextScreenHelpers::SaveScreenBlock(int top, int left, int bottom, int right,
                                        std::span<std::uint8_t> buffer) {
  EnsureDisplayType();
  std::size_t at = 0;
  // A buffer too short ends copying at its last whole cell; rows after that copy nothing.
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right && at + 1 < buffer.size(); ++c, at += 2) {
      const term::Cell cell = screen_.At(r, c);
      buffer[at] = cell.ch;
      buffer[at + 1] = cell.attr;
    }
}

void TextScreenHelpers::RestoreScreenBlock(int top, int left, int bottom, int right,
                                           std::span<const std::uint8_t> buffer) {
  EnsureDisplayType();
  std::size_t at = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right && at + 1 < buffer.size(); ++c, at += 2)
      screen_.Put(r, c, {buffer[at], buffer[at + 1]});
}

}  // namespace screen

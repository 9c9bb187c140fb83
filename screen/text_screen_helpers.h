// Routines that work directly on the cells of the text screen, beside the
// console's cursor-and-write operations: framed boxes, texts written with an
// attribute at the cursor without moving it, and blocks of the screen saved
// into a buffer and put back. The lookup window draws itself with them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/terminal/text_screen.h"

namespace screen {

// Attribute 255 is never stored: a routine given it writes characters only and
// leaves each cell's attribute as it was.
inline constexpr int kCharactersOnly = 255;

// The display type of a VGA colour display; the screen model has no adapter to
// probe and no retrace to wait for.
inline constexpr int kVgaColour = 7;

class TextScreenHelpers {
 public:
  explicit TextScreenHelpers(term::TextScreen& screen) : screen_(screen) {}

  // The display type, found once and cached; sets VideoSegment and RetracePort.
  int DisplayType();

  // Draws the frame of the rectangle (top, left)-(bottom, right) in the border
  // characters of `style` (low byte): 1 single lines, 2 double lines, 3 double
  // horizontal and single vertical, 4 single horizontal and double vertical,
  // any other value that character in every border cell. Cells inside the frame
  // are not touched. The caller keeps bottom >= top + 2, right >= left + 2.
  void DrawBox(int top, int left, int bottom, int right, int style, int attribute);

  // Stores the text in the cells from the cursor on, continuing in column 1 of
  // the next row past the last column. The cursor does not move.
  void WriteAtCursor(std::string_view text, int attribute);

  // Copies the cells of the rectangle, bounds included, row by row, two bytes a
  // cell (character, attribute), into `buffer`, which has room for them.
  void SaveScreenBlock(int top, int left, int bottom, int right, std::span<std::uint8_t> buffer);
  // Writes them back from `buffer` into the same rectangle in the same order.
  void RestoreScreenBlock(int top, int left, int bottom, int right, std::span<const std::uint8_t> buffer);

  // What DisplayType found; zero until it has run.
  std::uint16_t VideoSegment = 0;
  std::uint16_t RetracePort = 0;
  std::uint16_t CachedDisplayType = 0;

 private:
  void EnsureDisplayType();
  void Store(int row, int col, std::uint8_t ch, int attribute);

  term::TextScreen& screen_;
};

}  // namespace screen

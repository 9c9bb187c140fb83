/*
 * Stores text cell by cell from the cursor, wrapping past the last column to column 1 of the next
 * row.
 */
#include "screen/text_screen_helpers.h"

namespace screen {

void TextScreenHelpers::WriteAtCursor(std::string_view text, int attribute) {
  EnsureDisplayType();
  int row = screen_.cursorRow;
  int col = screen_.cursorCol;
  for (char c : text) {
    if (col > term::TextScreen::kColumns) {
      col = 1;
      ++row;
    }
    Store(row, col, static_cast<std::uint8_t>(c), attribute);
    ++col;
  }
}

}  // namespace screen

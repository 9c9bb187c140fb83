#include "screen/text_screen_helpers.h"

namespace screen {

int TextScreenHelpers::DisplayType() {
  if (CachedDisplayType != 0) return CachedDisplayType;
  // The screen model stands for a VGA colour text screen: its cells lie where a
  // colour adapter's do, and there is no retrace to wait for.
  VideoSegment = 0xB800;
  RetracePort = 0;
  CachedDisplayType = kVgaColour;
  return CachedDisplayType;
}

void TextScreenHelpers::EnsureDisplayType() {
  if (VideoSegment == 0) DisplayType();
}

void TextScreenHelpers::Store(int row, int col, std::uint8_t ch, int attribute) {
  term::Cell cell = screen_.At(row, col);
  cell.ch = ch;
  if ((attribute & 0xFF) != kCharactersOnly) cell.attr = static_cast<std::uint8_t>(attribute);
  screen_.Put(row, col, cell);
}

}  // namespace screen

/*
 * Tests TextScreenHelpers against an in-memory 25 by 80 TextScreen. They cover drawing a box in
 * each style, writing text at the cursor, saving and restoring a block of cells, and finding the
 * display type on first use. Most tests start from Patterned and keep a copy taken before the
 * call, so any cell written outside the expected area shows as a difference from that copy.
 */
#include "screen/text_screen_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using screen::TextScreenHelpers;
using term::Cell;
using term::TextScreen;

// A screen where every cell differs from its neighbours, so that a stray write
// shows.
TextScreen Patterned() {
  // Each character is '!' plus (r*7+c)%90 and each attribute is (r+c)%256, so cells next to each
  // other in a row differ by one in both, and cells next to each other in a column differ by 7 and
  // by 1; for example, cell (1,1) holds '!'+8 with attribute 2.
  TextScreen s;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      s.Put(r, c, {static_cast<std::uint8_t>('!' + (r * 7 + c) % 90), static_cast<std::uint8_t>((r + c) % 256)});
  return s;
}

// Compares only the character bytes of columns from..to, both ends included, and ignores the
// attributes.
std::string Chars(const TextScreen& s, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(s.At(row, c).ch);
  return out;
}

TEST(DrawBox, DoubleLineFrameLeavesTheInsideAlone) {
  TextScreen s = Patterned();
  const TextScreen before = s;
  TextScreenHelpers h(s);
  h.DrawBox(10, 15, 22, 64, 2, 0x1F);
  // Columns 15 to 64 are 50 cells: one corner at each end and 48 edge characters between them.
  EXPECT_EQ(Chars(s, 10, 15, 64), "\xC9" + std::string(48, '\xCD') + "\xBB");
  EXPECT_EQ(Chars(s, 22, 15, 64), "\xC8" + std::string(48, '\xCD') + "\xBC");
  for (int r = 11; r <= 21; ++r) {
    EXPECT_EQ(s.At(r, 15), (Cell{0xBA, 0x1F}));
    EXPECT_EQ(s.At(r, 64), (Cell{0xBA, 0x1F}));
    // The rows between the top and bottom edges change only at the two side columns; columns 16 to
    // 63 must match the copy exactly.
    for (int c = 16; c <= 63; ++c) ASSERT_EQ(s.At(r, c), before.At(r, c)) << r << "," << c;
  }
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      if (r < 10 || r > 22 || c < 15 || c > 64) {
        ASSERT_EQ(s.At(r, c), before.At(r, c));
      }
    }
}

TEST(DrawBox, TwoOverlappingBoxesLeaveADivider) {
  TextScreen s;
  TextScreenHelpers h(s);
  h.DrawBox(10, 15, 20, 64, 2, 0x1F);
  h.DrawBox(10, 15, 22, 64, 2, 0x1F);
  // The second box shares the first box's top row and sides but ends lower, so its sides overwrite
  // the first box's bottom corners at columns 15 and 64 while the first box's bottom edge stays
  // between them.
  EXPECT_EQ(Chars(s, 20, 15, 64), "\xBA" + std::string(48, '\xCD') + "\xBA");
}

TEST(DrawBox, Styles) {
  // In a 3 by 3 box the top row is corner, edge, corner, and cell (2,1) is a side; styles 0 and 5
  // show that a style outside the drawn set writes the style byte itself in every position.
  struct Case { int style; std::string top; std::string side; };
  const std::vector<Case> cases = {
      {1, "\xDA\xC4\xBF", "\xB3"},
      {3, "\xD5\xCD\xB8", "\xB3"},
      {4, "\xD6\xC4\xB7", "\xBA"},
      {0, std::string(3, '\0'), std::string(1, '\0')},
      {5, "\x05\x05\x05", "\x05"},
      {0x2AB, "\xAB\xAB\xAB", "\xAB"},  // only the low byte counts
  };
  for (const Case& c : cases) {
    TextScreen s;
    TextScreenHelpers h(s);
    h.DrawBox(1, 1, 3, 3, c.style, 7);
    EXPECT_EQ(Chars(s, 1, 1, 3), c.top) << c.style;
    EXPECT_EQ(Chars(s, 2, 1, 1), c.side) << c.style;
  }
}

TEST(DrawBox, Attribute255ChangesOnlyCharacters) {
  TextScreen s = Patterned();
  const TextScreen before = s;
  TextScreenHelpers h(s);
  h.DrawBox(2, 2, 5, 9, 1, 255);
  EXPECT_EQ(s.At(2, 2).ch, 0xDA);
  // With attribute 255 every attribute in the box's rectangle, including the inside, keeps the
  // value it had before.
  for (int r = 2; r <= 5; ++r)
    for (int c = 2; c <= 9; ++c) EXPECT_EQ(s.At(r, c).attr, before.At(r, c).attr);
}

TEST(WriteAtCursor, WritesWithTheAttributeAndLeavesTheCursor) {
  TextScreen s = Patterned();
  TextScreenHelpers h(s);
  s.cursorRow = 11;
  s.cursorCol = 16;
  h.WriteAtCursor("Abc", 0x70);
  EXPECT_EQ(s.At(11, 16), (Cell{'A', 0x70}));
  EXPECT_EQ(s.At(11, 18), (Cell{'c', 0x70}));
  EXPECT_EQ(s.cursorRow, 11);
  EXPECT_EQ(s.cursorCol, 16);
}

TEST(WriteAtCursor, EmptyTextChangesNothingAndLongTextWraps) {
  TextScreen s = Patterned();
  const TextScreen before = s;
  TextScreenHelpers h(s);
  s.cursorRow = 3;
  // Column 79 leaves room for two characters on row 3, so the third character of "XYZ" wraps to
  // row 4, column 1.
  s.cursorCol = 79;
  h.WriteAtCursor("", 0x70);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.RowBytes(r), before.RowBytes(r));
  h.WriteAtCursor("XYZ", 255);
  EXPECT_EQ(s.At(3, 80).ch, 'Y');
  EXPECT_EQ(s.At(4, 1), (Cell{'Z', before.At(4, 1).attr}));
}

TEST(ScreenBlock, RestoreGivesBackEveryCellAndTouchesNoOther) {
  TextScreen s = Patterned();
  const TextScreen before = s;
  TextScreenHelpers h(s);
  // Rows 10 to 23 are 14 rows and columns 15 to 64 are 50 columns, at 2 bytes per cell (character,
  // then attribute): 1400 bytes.
  std::vector<std::uint8_t> buffer(14 * 50 * 2);
  h.SaveScreenBlock(10, 15, 23, 64, buffer);
  EXPECT_EQ(buffer[0], before.At(10, 15).ch);
  EXPECT_EQ(buffer[1], before.At(10, 15).attr);
  EXPECT_EQ(buffer[2 * 50], before.At(11, 15).ch);  // rows follow with no gap
  // Overwriting the whole screen first shows that the restore writes every cell of the block and
  // nothing outside it.
  s.Fill({'#', 0x4E});
  h.RestoreScreenBlock(10, 15, 23, 64, buffer);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const bool inside = r >= 10 && r <= 23 && c >= 15 && c <= 64;
      const Cell expected = inside ? before.At(r, c) : Cell{'#', 0x4E};
      ASSERT_EQ(s.At(r, c), expected) << r << "," << c;
    }
}

TEST(DisplayType, FoundOnFirstUseAsAColourVga) {
  TextScreen s;
  TextScreenHelpers h(s);
  // VideoSegment stays 0 until a helper call first looks for the display type.
  EXPECT_EQ(h.VideoSegment, 0);
  h.DrawBox(1, 1, 3, 3, 1, 7);  // the first use finds the display type
  EXPECT_EQ(h.CachedDisplayType, 7);
  EXPECT_EQ(h.DisplayType(), 7);
  EXPECT_EQ(h.VideoSegment, 0xB800);
  EXPECT_EQ(h.RetracePort, 0);
}

}  // namespace

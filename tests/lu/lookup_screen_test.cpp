// What the window draws, what it hands back, and the screen it leaves behind.
#include <gtest/gtest.h>

#include "tests/lu/lookup_fixture.h"

namespace {

using namespace term::keys;
using term::Key;
using term::Plain;

// The top, divider and bottom rows each put 48 repeated cells between two end cells, spanning
// columns 15 to 64.
const std::string kDoubleTop = "\xC9" + std::string(48, '\xCD') + "\xBB";
const std::string kDivider = "\xBA" + std::string(48, '\xCD') + "\xBA";
const std::string kDoubleBottom = "\xC8" + std::string(48, '\xCD') + "\xBC";

TEST(LookupScreen, LayoutCellByCell) {
  AddressFileFixture f;
  // A six-character number and a thirty-character name fill their fields exactly, so any overlap
  // would show; the second record checks how short values are padded.
  f.Create({{"123456", "Abcdefghijklmnopqrstuvwxyz0123", "ZYXWVU"}, {"42", "Short", "ZZ"}});
  Session s;
  s.Pattern();
  const term::TextScreen before = s.screen;
  s.Run(f.manager, f.file, {});
  // waits.front() is the screen at the first wait, with the first page drawn.
  const term::TextScreen& w = s.waits.front();

  EXPECT_EQ(Cells(w, 10, 15, 64), kDoubleTop);
  EXPECT_EQ(Cells(w, 20, 15, 64), kDivider);
  EXPECT_EQ(Cells(w, 22, 15, 64), kDoubleBottom);
  for (int row : {11, 12, 13, 14, 15, 16, 17, 18, 19, 21}) {
    EXPECT_EQ(Cells(w, row, 15, 15), "\xBA") << row;
    EXPECT_EQ(Cells(w, row, 64, 64), "\xBA") << row;
  }
  EXPECT_EQ(Cells(w, 11, 16, 63), " Cust No. Customer Name                 Abbrev. ");
  EXPECT_EQ(Cells(w, 21, 16, 63), " Use \x19\x18 PgDn PgUp ENTER to select ESCAPE to exit");

  // Customer number in columns 17-22, name 26-55, abbreviated name 57-62.
  EXPECT_EQ(Cells(w, 12, 16, 16), " ");
  EXPECT_EQ(Cells(w, 12, 17, 22), "123456");
  EXPECT_EQ(Cells(w, 12, 23, 25), "   ");
  EXPECT_EQ(Cells(w, 12, 26, 55), "Abcdefghijklmnopqrstuvwxyz0123");
  EXPECT_EQ(Cells(w, 12, 56, 56), " ");
  EXPECT_EQ(Cells(w, 12, 57, 62), "ZYXWVU");
  EXPECT_EQ(Cells(w, 12, 63, 63), " ");
  EXPECT_EQ(Cells(w, 13, 16, 63), " 42       Short                          ZZ     ");
  for (int row = 14; row <= 19; ++row) EXPECT_EQ(Cells(w, row, 16, 63), std::string(48, ' ')) << row;

  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      const bool inFrame = row >= 10 && row <= 22 && col >= 15 && col <= 64;
      const bool highlighted = row == 12 && col >= 16 && col <= 63;
      if (!inFrame)
        ASSERT_EQ(w.At(row, col), before.At(row, col)) << row << "," << col;
      else
        ASSERT_EQ(w.At(row, col).attr, highlighted ? kHighlight : kWindow) << row << "," << col;
    }
  EXPECT_FALSE(w.cursorVisible);
}

TEST(LookupScreen, BrowseOnlyFooterStillChoosesOnEnter) {
  AddressFileFixture f;
  f.Create(Numbered(3));
  Session s;
  // LookupBrowseOnly goes in as the result argument; it changes the footer, yet Enter still hands
  // back the number.
  EXPECT_EQ(s.Run(f.manager, f.file, {Down, Enter}, LookupBrowseOnly), LookupChosen);
  EXPECT_EQ(Cells(s.waits.front(), 21, 16, 63), " Use \x19\x18 PgDn PgUp, press ESCAPE to exit.        ");
  EXPECT_EQ(s.chosen, "    r2");
}

TEST(LookupScreen, EnterReturnsTheSixCharactersAsStored) {
  AddressFileFixture f;
  std::vector<Address> file = Numbered(20);
  // "* 7" is stored padded to six, and its abbreviation E sorts after every D, so End lands on it
  // and End then Up reaches r20.
  file.push_back({"* 7", "Temporary", "E"});
  f.Create(file);
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::string chosen;
  } cases[] = {
      {"first line", {Enter}, "    r1"},
      {"after paging", {PgDn, Down, Down, Enter}, "   r11"},
      {"after End and Up", {End, Up, Enter}, "   r20"},
      {"trailing blanks kept", {Plain('e'), Enter}, "* 7   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    EXPECT_EQ(s.Run(f.manager, f.file, c.keys), LookupChosen);
    EXPECT_EQ(s.chosen, c.chosen);
  }
}

TEST(LookupScreen, EscapeAfterPagingPutsTheScreenBack) {
  AddressFileFixture f;
  f.Create(Numbered(20));
  Session s;
  s.Pattern();
  const term::TextScreen before = s.screen;
  // Paging, a search, End and PgUp redraw the list several times before ESC; after this normal
  // exit the cursor is left hidden, unlike the failing open in the calls test.
  EXPECT_EQ(s.Run(f.manager, f.file, {PgDn, Down, Plain('b'), End, Up, PgUp}), LookupEscaped);
  EXPECT_TRUE(SameCells(s.screen, before));
  EXPECT_EQ(s.chosen, "unset");
  EXPECT_FALSE(s.screen.cursorVisible);
}

}  // namespace

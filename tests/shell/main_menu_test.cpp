#include <gtest/gtest.h>

#include "tests/support/program_fixture.h"

namespace {

using namespace term::keys;

class MainMenuTest : public ::testing::Test, protected ProgramFixture {
 protected:
  // Where the marker stands: the item row whose column 8 holds character 16.
  int MarkerItem() const {
    int item = 0;
    for (int i = 1; i <= 4; ++i)
      if (screen.At(8 + i, 8).ch == 16) item = item ? -1 : i;
    return item;
  }
};

TEST_F(MainMenuTest, LayoutColoursAndCursor) {
  Start();
  EXPECT_EQ(ScreenText(),
            "SHIPPING ADDRESS PROCESSING MENU                            Date: 12-12-26\n"
            "────────────────────────────────────────────────────────────────────────────────\n"
            "ACME PARCEL\n"
            "\n\n\n"
            "Please select an activity.\n"
            "\n"
            "       ► 1. Add Shipping Addresses\n"
            "         2. Modify Shipping Addresses\n"
            "         3. Shipping Address Inquiry\n"
            "         4. Delete Shipping Addresses\n"
            "\n\n\n\n\n\n\n\n\n\n\n\n"
            "Press ESCAPE to exit.\n");
  EXPECT_EQ(screen.At(1, 1).attr, NormalColour);
  EXPECT_EQ(screen.At(1, 61).attr, NormalColour);
  EXPECT_EQ(screen.At(1, 67).attr, BrightColour);
  EXPECT_EQ(screen.At(2, 80).attr, RuleColour);
  EXPECT_EQ(screen.At(3, 1).attr, BrightColour);
  EXPECT_EQ(screen.At(9, 8).attr, BrightColour);
  EXPECT_EQ(screen.At(9, 10).attr, NormalColour);
  EXPECT_EQ(screen.At(25, 1).attr, BrightColour);
  EXPECT_EQ(screen.cursorRow, 7);
  EXPECT_EQ(screen.cursorCol, 28);
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(screen.colour, NormalColour);
}

TEST_F(MainMenuTest, MarkerMovesAndWraps) {
  struct Case {
    std::vector<term::Key> keys;
    int item;
  };
  const std::vector<Case> cases = {
      {{Up}, 4},
      {{Down}, 2},
      {{Down, Down, Down, Down}, 1},
      {{Up, Up, Down}, 4},
      {{"H"}, 4},
      {{"P", "P"}, 3},
      {{"h", "p", F1, Left, Right, Home, PgDn, "0", "5", "9", "x"}, 1},  // ignored
  };
  for (const Case& c : cases) {
    ProgramFixture f;
    for (const auto& k : c.keys) f.terminal.Press(k);
    f.Start();
    int item = 0;
    for (int i = 1; i <= 4; ++i)
      if (f.screen.At(8 + i, 8).ch == 16) item = item ? -1 : i;
    EXPECT_EQ(item, c.item) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(f.screen.cursorRow, 7);
    EXPECT_EQ(f.screen.cursorCol, 28);
  }
}

TEST_F(MainMenuTest, DigitStartsItsActivityWhateverTheMarker) {
  // The inquiry is the only activity that says so at once on an empty file.
  terminal.Press("3");
  Start();
  EXPECT_EQ(Line(2), "Shipping Address Inquiry");
  EXPECT_EQ(Line(22), "There are no Addresses on file. Press F1 to continue.");
}

TEST_F(MainMenuTest, EnterStartsTheMarkedItem) {
  terminal.Press(Down);
  terminal.Press(Enter);
  Start();
  EXPECT_EQ(Line(2), "Modify Shipping Addresses");
}

TEST_F(MainMenuTest, EscLeavesForMainWithReturnCode2) {
  terminal.Press(Esc);
  EXPECT_EQ(Start(), "MN");
  EXPECT_EQ(State().ctx.ReturnCode, 2);
}

TEST_F(MainMenuTest, TypeAheadIsDiscardedBeforeEachWait) {
  // Down with a "1" typed right behind it: the "1" is gone before the next wait.
  terminal.TypeAhead({Down, "1"});
  Start();
  EXPECT_EQ(MarkerItem(), 2);
  EXPECT_EQ(screen.At(2, 1).ch, 0xC4);  // still the menu
}

TEST_F(MainMenuTest, BackFromAnActivityTheMarkerIsOnItem1) {
  terminal.Press(Down);
  terminal.Press(Down);
  terminal.Press(Enter);  // inquiry: nothing on file, back to the menu
  terminal.Press(F1);
  Start();
  EXPECT_EQ(Row(1).substr(0, 32), "SHIPPING ADDRESS PROCESSING MENU");
  EXPECT_EQ(MarkerItem(), 1);
}

}  // namespace

/*
 * Tests for Console, each run on a fresh ConsoleFixture: Console writes to the fixture's text
 * screen and reaches sounds and keys through its scripted terminal. Each test drives Console, then
 * checks the screen's cells, cursor and colour, or the sounds the terminal recorded.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "tests/console/console_fixture.h"

namespace {

class ConsoleTest : public ::testing::Test, protected ConsoleFixture {};

TEST_F(ConsoleTest, ColouredWriteGoesBackToNormalColour) {
  con.Locate(3, 5);
  con.WriteIn(BrightColour, "AB");
  con.Write("C");
  EXPECT_EQ(At(3, 5), (term::Cell{'A', BrightColour}));
  EXPECT_EQ(At(3, 6), (term::Cell{'B', BrightColour}));
  EXPECT_EQ(At(3, 7), (term::Cell{'C', NormalColour}));
  EXPECT_EQ(screen.colour, NormalColour);
}

TEST_F(ConsoleTest, IntegersCarryALeadingBlankOrMinus) {
  struct Case { int value; const char* text; };
  for (const Case& c : {Case{42, " 42"}, Case{0, " 0"}, Case{-7, "-7"}, Case{-32768, "-32768"}, Case{32767, " 32767"}}) {
    // A fresh fixture per case, so each value is written to an empty row 1.
    ConsoleFixture f;
    f.con.Locate(1, 1);
    f.con.WriteInteger(c.value);
    // The byte after the number must be a blank: for 42 the first four bytes are " 42 ".
    EXPECT_EQ(f.screen.RowBytes(1).substr(0, std::string(c.text).size() + 1), std::string(c.text) + " ") << c.value;
  }
}

TEST_F(ConsoleTest, LineEndMovesToColumnOneOfTheNextRow) {
  con.Locate(4, 10);
  con.WriteLine("X");
  EXPECT_EQ(screen.cursorRow, 5);
  EXPECT_EQ(screen.cursorCol, 1);
}

TEST_F(ConsoleTest, TextPastColumn80GoesOnInTheNextRow) {
  con.Locate(5, 79);
  con.Write("ABC");
  EXPECT_EQ(At(5, 79).ch, 'A');
  EXPECT_EQ(At(5, 80).ch, 'B');
  EXPECT_EQ(At(6, 1).ch, 'C');
}

// 80 characters from column 1 fill row 2, yet the cursor ends on row 3, not row 4.
TEST_F(ConsoleTest, AFullRowWithALineEndLeavesNoEmptyRow) {
  con.Locate(2, 1);
  con.WriteLine(std::string(80, '\xC4'));
  EXPECT_EQ(screen.cursorRow, 3);
  EXPECT_EQ(screen.cursorCol, 1);
}

// Filling row 25 to column 80 leaves "TOP" on row 1, so nothing scrolled.
TEST_F(ConsoleTest, WritingTheLastCellOfRow25DoesNotScroll) {
  con.Locate(1, 1);
  con.Write("TOP");
  con.Locate(25, 1);
  con.Write(std::string(80, 'Z'));
  EXPECT_EQ(At(1, 1).ch, 'T');
  EXPECT_EQ(At(25, 80).ch, 'Z');
}

TEST_F(ConsoleTest, ClearUsesTheColourAndHomesTheCursor) {
  con.Locate(9, 9);
  con.Write("junk");
  con.Clear();
  EXPECT_EQ(ScreenText(screen), "");
  EXPECT_EQ(At(9, 9), (term::Cell{' ', NormalColour}));
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorCol, 1);
}

TEST_F(ConsoleTest, BlanksAreASpacingStep) {
  con.Locate(1, 1);
  con.Write("A");
  con.WriteBlanks(3);
  con.Write("B");
  EXPECT_EQ(screen.RowBytes(1).substr(0, 5), "A   B");
}

TEST_F(ConsoleTest, TonesAndBellReachTheBackEnd) {
  con.ShortTone();
  con.LongTone();
  con.Bell();
  // ShortTone and LongTone differ only in the last field, 1 against 2.
  EXPECT_EQ(terminal.sounds, (std::vector<term::Sound>{{term::Sound::kTone, 400, 1},
                                                       {term::Sound::kTone, 400, 2},
                                                       {term::Sound::kBell, 0, 0}}));
}

TEST_F(ConsoleTest, WaitKeyTakesTheKeyTyped) {
  terminal.Type("a");
  EXPECT_EQ(con.WaitKey(), "a");
  // The script held one key, so a second wait throws instead of blocking.
  EXPECT_THROW(con.WaitKey(), term::ScriptExhausted);
}

}  // namespace

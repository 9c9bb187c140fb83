#include "NA/console/message_line.h"

#include <gtest/gtest.h>

#include "tests/console/console_fixture.h"

namespace {

using term::keys::Enter;
using term::keys::Esc;
using term::keys::F1;
using term::keys::F2;

class MessageLineTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  // Shows a message and records row 22 as the operator sees it at each wait.
  std::vector<std::string> ShowAndWatch(const std::string& text) {
    std::vector<std::string> seen;
    terminal.onWait = [&](const term::TextScreen& s) { seen.push_back(s.RowText(22)); };
    con.MessageText = text;
    ShowError(con);
    return seen;
  }
};

TEST_F(MessageLineTest, WaitsForF1DroppingEveryOtherKey) {
  terminal.Press(Enter);
  terminal.Press(Esc);
  terminal.Press(F2);
  terminal.Type("x");
  terminal.Press(F1);
  auto seen = ShowAndWatch("Input required.Press F1.");
  ASSERT_EQ(seen.size(), 5u);
  for (const auto& row : seen) EXPECT_EQ(row.substr(0, 24), "Input required.Press F1.");
  EXPECT_TRUE(terminal.ScriptDone());
  EXPECT_EQ(terminal.sounds, (std::vector<term::Sound>{{term::Sound::kTone, 400, 1}}));
}

TEST_F(MessageLineTest, TheMessageIsBrightWithTheCursorAfterIt) {
  terminal.Press(F1);
  int cursorCol = 0;
  bool visible = false;
  term::Cell first;
  terminal.onWait = [&](const term::TextScreen& s) {
    cursorCol = s.cursorCol;
    visible = s.cursorVisible;
    first = s.At(22, 1);
  };
  con.MessageText = "Numeric only. Press F1 to continue.";
  ShowError(con);
  EXPECT_EQ(cursorCol, 36);
  EXPECT_TRUE(visible);
  EXPECT_EQ(first, (term::Cell{'N', BrightColour}));
}

TEST_F(MessageLineTest, AfterF1TheRowIsBlankAndTheCursorHiddenAtHome) {
  con.Locate(22, 1);
  con.Write("old text on the message row");
  terminal.Press(F1);
  con.MessageText = "Customer number not on file. Press F1.";
  ShowError(con);
  EXPECT_EQ(screen.RowBytes(22), std::string(80, ' '));
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorCol, 1);
  EXPECT_FALSE(screen.cursorVisible);
  EXPECT_EQ(screen.colour, NormalColour);
}

TEST_F(MessageLineTest, TypeAheadIncludingF1DoesNotAcknowledge) {
  // A key the caller reads, with an F1 typed right behind it: the F1 is
  // type-ahead and is discarded before the message waits.
  terminal.TypeAhead({term::Plain('A'), F1});
  terminal.Press(F1);
  EXPECT_EQ(con.WaitKey(), "A");
  con.MessageText = "Illegal character. Press F1 to continue.";
  ShowError(con);
  EXPECT_TRUE(terminal.ScriptDone());
  EXPECT_EQ(terminal.keysFlushed, 1);
}

TEST_F(MessageLineTest, KeysTypedDuringTheClearingAreDiscarded) {
  terminal.TypeAhead({F1, term::Plain('Z'), Enter});
  con.MessageText = "Input required.Press F1.";
  ShowError(con);
  EXPECT_EQ(terminal.ReadKey(false), "");
}

TEST_F(MessageLineTest, ReadExtendedKeyDropsPlainKeysWithoutAFurtherFlush) {
  terminal.TypeAhead({term::Plain('q'), F1});
  ReadExtendedKey(con);
  EXPECT_EQ(con.LastScanCode, 59);
  EXPECT_EQ(terminal.keysFlushed, 0);
}

}  // namespace

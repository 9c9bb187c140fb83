#include "console/message_line.h"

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

// A notice while the program waits: shown on row 22 over what was there,
// replaced by the next, and the row, cursor and colour put back at the end;
// no tone, and the keys typed meanwhile stay, in order.
TEST_F(MessageLineTest, ANoticeCoversRow22UntilItEndsAndKeepsTheKeysTyped) {
  con.Locate(22, 1);
  con.WriteIn(BrightColour, "Customer number on file.");
  con.Locate(5, 30, 1);
  con.SetColour(0x1E);
  terminal.TypeAhead({term::Plain('4'), term::Plain('2'), Enter});
  const term::Cell before = At(22, 1);

  ShowNotice(con, "Waiting for the address server to take writes: 1 s");
  ShowNotice(con, "Waiting for the address server to take writes: 2 s");
  EXPECT_EQ(Row(22), "Waiting for the address server to take writes: 2 s" + std::string(30, ' '));
  EXPECT_EQ(Row(22).find("on file"), std::string::npos);
  EXPECT_EQ(screen.cursorRow, 5);
  EXPECT_EQ(screen.cursorCol, 30);

  EndNotice(con);
  EXPECT_EQ(Row(22).substr(0, 24), "Customer number on file.");
  EXPECT_EQ(At(22, 1), before);
  EXPECT_EQ(screen.cursorRow, 5);
  EXPECT_EQ(screen.cursorCol, 30);
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(screen.colour, 0x1E);
  EXPECT_TRUE(terminal.sounds.empty());
  EXPECT_EQ(terminal.keysFlushed, 0);
  for (const Key& typed : {term::Plain('4'), term::Plain('2'), Enter}) EXPECT_EQ(terminal.ReadKey(true), typed);
  EndNotice(con);  // none stands: nothing changes
  EXPECT_EQ(Row(22).substr(0, 24), "Customer number on file.");
}

}  // namespace

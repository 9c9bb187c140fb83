/*
 * Drives the modify activity, reached by typing "2", through scripted keys against acme plus a
 * record numbered "77    ", then checks the stored records, the context, the control file and
 * screen cells. Each test queues all its keys first, and Start() runs them. Rows that change
 * mid-run are captured with WatchRow before Start. The cases cover editing with Enter and Esc,
 * rejecting, looking up by number and through the F10 window, and failing record-manager calls
 * that end at ST with their tags.
 */
#include "tests/maintenance/activity_fixture.h"

namespace {

// Every test starts from the same two records.
struct ModifyScenario : Scenario {
  ModifyScenario() { AddRecords({acme, AddressRecord("77    ", "LEFT JUSTIFIED", "LEFTJ")}); }
};

// Deriving from the scenario lets test bodies call terminal, Field and Start directly. A test that
// needs a second, fresh run builds its own ModifyScenario.
class ModifyTest : public ::testing::Test, public ModifyScenario {};

TEST_F(ModifyTest, ChangesAFieldAndRewritesTheRecordOnEnter) {
  // Holds row 9 as it stood at each wait for a key, so the check can see the screen partway
  // through the edit.
  auto& row9 = WatchRow(9);
  terminal.Type("2");
  Field("42");
  terminal.Press(Enter);  // Name
  terminal.Press(Enter);  // Abbrev. Name starts from the stored one
  terminal.Press(Enter);
  terminal.Press(Enter);
  // Typing overwrites the old City from its start: SPRINGFIELD with PEORIA over its first six
  // letters becomes PEORIAFIELD.
  Field("PEORIA");
  terminal.Press(Esc);  // in the State field
  // Answers the accept question, which rewrites the record.
  terminal.Press(Enter);
  Start();
  EXPECT_EQ(row9[5].substr(30, 6), "ACME F");  // the wait in the Abbrev. Name field
  EXPECT_EQ(RecordOf("    42"), AddressRecord("    42", "ACME FREIGHT", "ACME F", "1 MAIN ST", "", "PEORIAFIELD",
                                              "IL", "62701", "1"));  // typed over the old city
  // A modify changes no count: the scenario's two records stay two.
  EXPECT_EQ(State().ctx.AddressCount, 2);
  // The control record still holds its 128 'c' bytes, so a modify writes no control record.
  EXPECT_EQ(ControlFileBytes().substr(256, 128), std::string(128, 'c'));
}

TEST_F(ModifyTest, EscInAFieldKeepsItsPreviousValue) {
  terminal.Type("2");
  Field("42");
  // Enter passes Name, Abbrev. Name, and both address lines, which leaves the cursor in City.
  for (int i = 0; i < 4; ++i) terminal.Press(Enter);
  terminal.Type("NEWTOWN");
  terminal.Press(Esc);  // in the City field, after typing
  Start();
  EXPECT_EQ(State().CurrentAddress.City, LeftJustify("SPRINGFIELD", 16));
  EXPECT_EQ(RowText(12, 31, 16), "SPRINGFIELD     ");  // shown as kept, not as typed
}

TEST_F(ModifyTest, EscAtOnceThenEnterRewritesTheStoredValues) {
  const auto before = Records();
  terminal.Type("2");
  Field("42");
  terminal.Press(Esc);
  terminal.Press(Enter);
  Start();
  EXPECT_EQ(Records(), before);
  // The update is still called once and writes back the unchanged values.
  EXPECT_EQ(failing.Calls(rm::kUpdate), 1);
}

TEST_F(ModifyTest, RejectingLeavesTheRecordAndTheNextFormIsEmpty) {
  const auto before = Records();
  terminal.Type("2");
  Field("42");
  Field("SOMEONE ELSE");
  terminal.Press(Esc);
  terminal.Type("x");  // ignored
  // Esc at the accept question rejects the change, so the typed name is never stored.
  terminal.Press(Esc);
  Start();
  EXPECT_EQ(Records(), before);
  EXPECT_EQ(RowText(8, 30, 32), "[" + std::string(30, ' ') + "]");
  EXPECT_EQ(RowText(2, 1, 25), "Modify Shipping Addresses");
}

TEST_F(ModifyTest, OnlyTheRightJustifiedFormIsLookedUp) {
  terminal.Type("2");
  // Trailing blanks do not stop the number from being looked up right-justified as "    42".
  Field("42    ");
  Start();
  // "42" finds the right-justified record, never the left-justified one.
  EXPECT_EQ(State().CurrentAddress.Name, LeftJustify("ACME FREIGHT", 30));
  EXPECT_EQ(RowText(7, 31, 6), "    42");
  EXPECT_EQ(screen.At(7, 31).attr, BrightColour);
}

// "77    " is on file, stored left-justified: the modify looks up "    77".
TEST_F(ModifyTest, NumberNotOnFileIsClearedAndAskedAgain) {
  auto& row22 = WatchRow(22);
  terminal.Type("2");
  Field("77");
  // F1 acknowledges the not-on-file message.
  terminal.Press(F1);
  Start();
  EXPECT_EQ(row22[4].substr(0, 38), "Customer number not on file. Press F1.");
  EXPECT_EQ(RowText(7, 30, 8), "[      ]");
}

TEST_F(ModifyTest, ChoosingInTheLookupWindowGoesToThatAddress) {
  // Key 1 order: ACME F ("    42") before LEFTJ ("77    ").
  terminal.Type("2");
  // Enter in the window takes the highlighted first entry.
  terminal.Press(F10);
  terminal.Press(Enter);
  Start();
  EXPECT_EQ(State().CurrentAddress.CustNo, "    42");
  EXPECT_EQ(RowText(8, 31, 12), "ACME FREIGHT");

  // The left-justified key is not in the form the modify looks up.
  ModifyScenario t;
  auto& row22 = t.WatchRow(22);
  t.terminal.Type("2");
  t.terminal.Press(F10);
  t.terminal.Press(Down);
  t.terminal.Press(Enter);
  t.terminal.Press(F1);
  t.Start();
  // The message is taken from the wait before the last one.
  EXPECT_EQ(row22[row22.size() - 2].substr(0, 38), "Customer number not on file. Press F1.");
}

TEST_F(ModifyTest, EscInTheLookupWindowStartsThePromptAgain) {
  terminal.Type("2");
  terminal.Press(F10);
  terminal.Press(Esc);
  Start();
  EXPECT_EQ(RowText(24, 1, 53), "Press ESCAPE to Exit, F10 to select shipping address.");
  EXPECT_NE(screen.At(10, 15).ch, 0xC9);  // the window is gone
}

TEST_F(ModifyTest, FailuresGoToStatusWithTheirTags) {
  struct Case {
    std::int16_t op;
    int nth;
    const char* tag;
    bool lookup;
  };
  for (const Case c : {Case{rm::kGetEqualKeyOnly, 1, "NA3608", false}, Case{rm::kGetEqual, 1, "NA3364", false},
                       Case{rm::kUpdate, 1, "NA3629", false}, Case{rm::kOpen, 3, "LookUp-NA mod", true}}) {
    ModifyScenario t;
    // Only the nth call of that operation fails, with kChangedByOther.
    t.failing.FailNth(c.op, c.nth, rm::kChangedByOther);
    t.terminal.Type("2");
    if (c.lookup) t.terminal.Press(F10);
    t.Field("42");
    t.terminal.Press(Esc);
    t.terminal.Press(Enter);
    // Start returns the program that control passes to, and each failure passes to ST.
    EXPECT_EQ(t.Start(), "ST") << c.tag;
    EXPECT_EQ(t.State().ctx.ErrorLocation, c.tag);
    EXPECT_EQ(t.State().ctx.FileStatus, rm::kChangedByOther) << c.tag;
  }
}

}  // namespace

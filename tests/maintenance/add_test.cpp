#include <algorithm>
#include <cerrno>

#include "tests/maintenance/activity_fixture.h"
#include "tests/support/failing_file_calls.h"

namespace {

using AddTest = ActivityTest;
TEST_F(AddTest, AddFromTheMenuRaisesTheCountOnTheNextForm) {
  terminal.Type("1");
  Field(" 42 ");
  TypeAcme();
  terminal.Press(Enter);
  EXPECT_EQ(Start(), "");
  EXPECT_EQ(Records(), std::vector<std::string>{acme});
  EXPECT_EQ(State().ctx.AddressCount, 1);
  EXPECT_EQ(ControlCount(), " 1      ");
  EXPECT_EQ(RowText(5, 56, 11), "on file:  1");
  EXPECT_EQ(RowText(7, 30, 8), "[      ]");
  EXPECT_EQ(RowText(24, 1, 53), "Press ESCAPE to Exit, F10 to view shipping addresses.");
}

TEST_F(AddTest, NumbersOnFileOrReservedAreRefusedAndCleared) {
  AddRecords({acme});
  auto& row22 = WatchRow(22);
  terminal.Type("1");
  Field("42");
  terminal.Press(F1);
  Field("* 5");
  terminal.Press(F1);
  EXPECT_EQ(Start(), "");
  ASSERT_GE(row22.size(), 4u);
  EXPECT_EQ(row22[4].substr(0, 42), "Customer number already on file. Press F1.");  // at the wait after ENTER
  EXPECT_EQ(row22[row22.size() - 2].substr(0, 68),
            "Customer Number reserved for Temporary Number. Press F1 to continue.");
  EXPECT_EQ(RowText(7, 30, 8), "[      ]");
  EXPECT_EQ(Records().size(), 1u);
}

TEST_F(AddTest, EmptyNumberIsRequired) {
  auto& row22 = WatchRow(22);
  terminal.Type("1");
  terminal.Press(Enter);
  terminal.Press(F1);
  Start();
  ASSERT_GE(row22.size(), 3u);
  EXPECT_EQ(row22[2].substr(0, 24), "Input required.Press F1.");
}

TEST_F(AddTest, ConfirmationIgnoresOtherKeysAndEscRejects) {
  terminal.Type("1");
  Field("42");
  TypeAcme();
  terminal.Type("x");
  terminal.Press(F1);
  terminal.Press(Esc);
  Start();
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(State().ctx.AddressCount, 0);
  EXPECT_EQ(State().ctx.AddCancelled, 0);
  EXPECT_EQ(ControlFileBytes().substr(256, 128), std::string(128, 'c'));  // never written
}

TEST_F(AddTest, AbbreviationIsProposedOnEveryCycle) {
  auto& row9 = WatchRow(9);
  terminal.Type("1");
  Field("42");
  Field("ACME FREIGHT");
  Field("XY");  // over the proposal: XYME F
  for (int i = 0; i < 4; ++i) terminal.Press(Enter);
  Field("62701");
  terminal.Press(Enter);
  terminal.Press(Enter);  // the Name again
  Start();
  EXPECT_EQ(State().CurrentAddress.AbbrevName, "XYME F");
  EXPECT_EQ(row9.back().substr(30, 6), "ACME F");
}

TEST_F(AddTest, EscOnTheFirstAbbreviationKeepsABlankNotTheProposal) {
  terminal.Type("1");
  Field("42");
  Field("ACME FREIGHT");
  terminal.Press(Esc);
  terminal.Press(Enter);
  Start();
  EXPECT_EQ(Records(), std::vector<std::string>{AddressRecord("    42", "ACME FREIGHT")});
}

TEST_F(AddTest, CreditCodeOtherThan012OrBlankIsAskedAgain) {
  terminal.Type("1");
  Field("42");
  for (int i = 0; i < 6; ++i) terminal.Press(Enter);
  Field("62701");
  Field("3");
  Field("");  // an empty credit code is taken
  terminal.Press(Esc);
  Start();
  EXPECT_EQ(State().CurrentAddress.CreditCode, "");
  EXPECT_EQ(std::count(terminal.sounds.begin(), terminal.sounds.end(), term::Sound{term::Sound::kTone, 400, 1}), 1);
}

TEST_F(AddTest, F10ShowsTheAddressesForViewingOnly) {
  AddRecords({acme});
  auto& row21 = WatchRow(21);
  terminal.Type("1");
  terminal.Type("9");
  terminal.Press(F10);
  terminal.Press(Enter);  // chooses, but the add never takes it
  Start();
  ASSERT_GE(row21.size(), 4u);
  EXPECT_EQ(row21[3].substr(14, 50), "\xBA Use \x19\x18 PgDn PgUp, press ESCAPE to exit.        \xBA");
  EXPECT_EQ(RowText(24, 1, 53), "Press ESCAPE to Exit, F10 to view shipping addresses.");
  EXPECT_EQ(State().ctx.FieldText, "");
}

TEST_F(AddTest, EscAtThePromptClosesTheFileAndReturnsToTheMenu) {
  terminal.Type("1");
  terminal.Press(Esc);
  Start();
  EXPECT_EQ(RowText(1, 1, 32), "SHIPPING ADDRESS PROCESSING MENU");
  EXPECT_EQ(failing.Calls(rm::kOpen), failing.Calls(rm::kClose));
}

TEST_F(AddTest, PresetAddOfANumberOnFileAsksForAnotherAndLeavesForMain) {
  AddRecords({acme});
  ctx.PresetAddMode = 1;
  ctx.PresetCustomerNo = "    42";
  ctx.FieldText = "* 9";  // left by the starting program: not what is tested
  terminal.Press(F1);
  Field("43");
  TypeAcme();
  terminal.Press(Enter);
  EXPECT_EQ(Start(), "MN");
  EXPECT_EQ(State().ctx.ReturnCode, 2);
  // A number typed in a preset add is not normalised.
  EXPECT_NE(RecordOf("43"), "");
  EXPECT_EQ(State().ctx.AddressCount, 2);
  EXPECT_EQ(failing.Calls(rm::kOpen), failing.Calls(rm::kClose));
}

TEST_F(AddTest, PresetTemporaryAddNoticeRejectAndKeep) {
  struct Case {
    int tempCount;
    bool keep;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{0, true}}) {
    Scenario t;
    t.ctx.PresetTempMode = 1;
    t.ctx.PresetCustomerNo = "* 7";
    t.ctx.TempAddressCount = static_cast<suite::Int>(c.tempCount);
    auto& row19 = t.WatchRow(19);
    t.TypeAcme();
    t.terminal.Press(c.keep ? Enter : Esc);
    EXPECT_EQ(t.Start(), "MN");
    const bool notice = row19[0].starts_with("Shipping Address Numbers * 1 to * 999 are reserved for temporary Addressses.");
    EXPECT_EQ(notice, c.tempCount < 1);
    EXPECT_EQ(t.State().ctx.AddCancelled, c.keep ? 0 : 1);
    EXPECT_EQ(t.RecordOf("* 7") != "", c.keep);
  }
}

TEST_F(AddTest, PresetAddIsNotTestedForTheReservedPrefixWhenTemporary) {
  ctx.PresetTempMode = 1;
  ctx.PresetCustomerNo = "* 7";
  auto& row22 = WatchRow(22);
  TypeAcme();
  terminal.Press(Enter);
  EXPECT_EQ(Start(), "MN");
  for (const auto& r : row22) EXPECT_EQ(r.find("reserved"), std::string::npos);
}

TEST_F(AddTest, PresetAddOfAReservedNumberIsRefused) {
  ctx.PresetAddMode = 1;
  ctx.PresetCustomerNo = "* 7";
  auto& row22 = WatchRow(22);
  terminal.Press(F1);
  Start();
  EXPECT_EQ(row22[0].substr(0, 46), "Customer Number reserved for Temporary Number.");
}

TEST_F(AddTest, EscAtThePromptOfAPresetAddGivesItUp) {
  AddRecords({acme});
  ctx.PresetTempMode = 1;
  ctx.PresetAddMode = 0;
  ctx.PresetCustomerNo = "    42";  // on file: refused, then the prompt
  ctx.EditExitMode = 1;             // would make ESC do nothing
  terminal.Press(F1);
  terminal.Press(Esc);
  EXPECT_EQ(Start(), "MN");
  EXPECT_EQ(State().ctx.AddCancelled, 1);
  EXPECT_EQ(failing.Calls(rm::kOpen), failing.Calls(rm::kClose));
}

// The prompt of a preset add runs under the EditExitMode that the starting
// program brought: outside 1 to 7, Up, Down and F2 act as ENTER and F3 to F5 as
// F10; inside, they do nothing. ESC gives the preset add up under every mode.
TEST_F(AddTest, ThePromptOfAPresetAddFollowsTheExitModeItBrought) {
  enum Outcome { kTyped, kEnter, kLookup, kGivenUp };
  struct Case {
    int mode;
    term::Key key;
    Outcome outcome;
  };
  const std::vector<Case> cases = {
      {0, Up, kEnter},     {0, Down, kEnter},    {0, F2, kEnter},      {100, Up, kEnter},  {-1, F2, kEnter},
      {0, F3, kLookup},    {0, F4, kLookup},     {8, F5, kLookup},     {4, Up, kTyped},    {4, F3, kTyped},
      {1, F2, kTyped},     {7, F5, kTyped},      {5, Down, kTyped},    {6, F4, kTyped},    {0, Esc, kGivenUp},
      {5, Esc, kGivenUp},  {6, Esc, kGivenUp},   {3, Esc, kGivenUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", key " << testing::PrintToString(c.key));
    Scenario t;
    t.AddRecords({t.acme});
    t.ctx.PresetTempMode = 1;
    t.ctx.TempAddressCount = 1;
    t.ctx.PresetCustomerNo = "    42";  // on file: refused, then the prompt
    t.ctx.EditExitMode = static_cast<suite::Int>(c.mode);
    auto& heading = t.WatchRow(11);
    t.terminal.Press(F1);
    t.terminal.Type("43");
    t.terminal.Press(c.key);
    // Typed at the prompt, or into the Name once the number is taken; in the
    // lookup window a search and a choice that the add does not take.
    t.terminal.Type("X");
    t.terminal.Press(Enter);
    t.terminal.Press(Esc);    // ends the entry, or leaves the prompt
    t.terminal.Press(Enter);  // adds
    EXPECT_EQ(t.Start(), "MN");

    const bool windowShown = std::any_of(heading.begin(), heading.end(),
                                         [](const std::string& row) { return row.find(" Cust No.") != std::string::npos; });
    EXPECT_EQ(windowShown, c.outcome == kLookup);
    EXPECT_EQ(t.State().ctx.AddCancelled, c.outcome == kLookup || c.outcome == kGivenUp ? 1 : 0);
    EXPECT_EQ(t.State().ctx.EditExitMode, c.outcome == kTyped || c.outcome == kEnter ? 5 : c.mode);
    switch (c.outcome) {
      case kTyped:
        EXPECT_EQ(t.RecordOf("43X"), AddressRecord("43X"));
        break;
      case kEnter:
        EXPECT_EQ(t.RecordOf("43"), AddressRecord("43", "X"));
        break;
      case kLookup:
      case kGivenUp:
        EXPECT_EQ(t.Records(), std::vector<std::string>{t.acme});
        break;
    }
  }
}

TEST_F(AddTest, AFailedInsertPutsTheCountBack) {
  AddRecords({AddressRecord("     1")});
  failing.FailNth(rm::kInsert, 1, rm::kDuplicateKey);
  terminal.Type("1");
  Field("42");
  TypeAcme();
  terminal.Press(Enter);
  EXPECT_EQ(Start(), "ST");
  EXPECT_EQ(State().ctx.ErrorLocation, "NA3639");
  EXPECT_EQ(State().ctx.FileStatus, rm::kDuplicateKey);
  EXPECT_EQ(State().ctx.AddressCount, 1);
  EXPECT_EQ(ControlCount(), " 1      ");
}

// The insert fails, and so does the rewrite that puts the count back: the
// insert's failure is the one reported.
TEST_F(AddTest, WhenTheCountCannotBePutBackTheInsertsFailureGoesOn) {
  AddRecords({AddressRecord("     1")});
  failing.FailNth(rm::kInsert, 1, rm::kDuplicateKey);
  FailingFileCalls files;
  files.FailNth(FailingFileCalls::Call::PWrite, 2, EIO);
  controlFileCalls = &files;
  terminal.Type("1");
  Field("42");
  TypeAcme();
  terminal.Press(Enter);
  EXPECT_EQ(Start(), "ST");
  EXPECT_EQ(State().ctx.ErrorLocation, "NA3639");
  EXPECT_EQ(State().ctx.FileStatus, rm::kDuplicateKey);
  EXPECT_EQ(State().ctx.AddressCount, 1);
  EXPECT_EQ(ControlCount(), " 2      ") << "the count raised before the insert stays on file";
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(AddTest, FailuresOfTheAddGoToStatusWithTheirTags) {
  struct Case {
    std::int16_t op;
    int nth;
    const char* tag;
    std::vector<term::Key> keys;  // after "1" at the menu
  };
  // Opens: the count, the activity, the lookup window; closes: the count, the
  // activity's before the window.
  const std::vector<Case> cases = {
      {rm::kOpen, 2, "NA3358", {}},
      {rm::kGetEqualKeyOnly, 1, "NA3608", {"4", "2", Enter}},
      {rm::kOpen, 3, "LookUp-NA add", {F10}},
      {rm::kClose, 2, "NA3677", {F10}},
  };
  for (const Case& c : cases) {
    Scenario t;
    t.failing.FailNth(c.op, c.nth, rm::kIoError);
    t.terminal.Type("1");
    for (const auto& k : c.keys) t.terminal.Press(k);
    EXPECT_EQ(t.Start(), "ST") << c.tag;
    EXPECT_EQ(t.State().ctx.ErrorLocation, c.tag);
  }
}

}  // namespace

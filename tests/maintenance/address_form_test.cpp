#include "NA/maintenance/address_form.h"

#include "tests/maintenance/activity_fixture.h"

namespace {

using AddressFormTest = ActivityTest;

TEST_F(AddressFormTest, LayoutOfTheEmptyAddForm) {
  AddRecords({acme});
  terminal.Type("1");
  Start();
  EXPECT_EQ(ScreenText(),
            "ACME PARCEL                                                 Date: 12-12-26\n"
            "Add Shipping Addresses\n"
            "\n"
            "                                                       Number of Addresses\n"
            "                                                       on file:  1\n"
            "\n"
            "            Customer Number  [      ]\n"
            "            Name             [                              ]\n"
            "            Abbrev. Name     [      ]\n"
            "            Address 1        [                        ]\n"
            "            Address 2        [                        ]\n"
            "            City             [                ]\n"
            "            State            [  ]\n"
            "            ZIP/Postal Code  [       ]\n"
            "\n"
            "            Credit Code      [ ]   Non COD customer = 0 or blank\n"
            "                                   COD only - check = 1\n"
            "                                   COD only - cash  = 2\n"
            "\n\n\n\n\n"
            "Press ESCAPE to Exit, F10 to view shipping addresses.\n");
  // Colours: the header name and date bright, everything else normal but the
  // prompt; the cursor waits visible in the customer number's first position.
  EXPECT_EQ(screen.At(1, 1).attr, BrightColour);
  EXPECT_EQ(screen.At(1, 61).attr, NormalColour);
  EXPECT_EQ(screen.At(1, 67).attr, BrightColour);
  EXPECT_EQ(screen.At(5, 65).attr, NormalColour);
  EXPECT_EQ(screen.At(16, 36).attr, NormalColour);
  EXPECT_EQ(screen.At(24, 1).attr, BrightColour);
  EXPECT_EQ(screen.At(24, 54).attr, NormalColour);
  EXPECT_EQ(screen.cursorRow, 7);
  EXPECT_EQ(screen.cursorCol, 31);
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(State().CurrentAddress, (WorkingAddress{" ", " ", " ", " ", " ", " ", " ", " ", " "}));
}

TEST_F(AddressFormTest, PresetAddSaysEscapeEndsTheEntry) {
  ctx.PresetTempMode = 1;
  ctx.PresetCustomerNo = "* 12";
  Start();
  EXPECT_EQ(RowText(2, 1, 22), std::string(22, ' '));  // no title
  EXPECT_EQ(RowText(7, 31, 6), "* 12  ");
  EXPECT_EQ(RowText(24, 1, 36), "Press ESCAPE when entry is complete.");
}

TEST_F(AddressFormTest, CustomerNumbersAreTrimmedAndRightJustified) {
  for (const char* activity : {"2", "3"}) {
    Scenario t;
    t.AddRecords({t.acme});
    t.terminal.Type(activity);
    t.Field(" 42 ");
    t.Start();
    EXPECT_EQ(t.RowText(7, 31, 6), "    42") << activity;
    // Bright as normalised; the inquiry then shows the address read in NormalColour.
    EXPECT_EQ(t.screen.At(7, 35).attr, activity == std::string("2") ? BrightColour : NormalColour) << activity;
    EXPECT_EQ(t.RowText(8, 31, 12), "ACME FREIGHT") << activity;
  }
}

TEST_F(AddressFormTest, F10InADataFieldIsRefusedAndTheFieldEditedAgain) {
  AddRecords({acme});
  terminal.Type("2");
  Field("42");
  terminal.Type("XYZ");
  terminal.Press(F10);  // in the Name field, after typing
  terminal.Press(Enter);
  Start();
  // The name is back as it was and kept; no window.
  EXPECT_EQ(State().CurrentAddress.Name, "ACME FREIGHT");
  EXPECT_EQ(RowText(8, 31, 12), "ACME FREIGHT");
  EXPECT_EQ(terminal.sounds, (std::vector<term::Sound>{{term::Sound::kTone, 400, 1}}));
}

}  // namespace

#include "NA/maintenance/address_form.h"

#include <functional>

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

// The form rows of the record's fields, in the record's order.
constexpr int kFormRows[] = {7, 8, 9, 10, 11, 12, 13, 14, 16};

// Where two screens differ, cell by cell (character and colour), but on `skipRow`.
std::string Differences(const term::TextScreen& a, const term::TextScreen& b, int skipRow) {
  std::string out;
  for (int r = 1; r <= term::TextScreen::kRows; ++r)
    for (int c = 1; c <= term::TextScreen::kColumns; ++c)
      if (r != skipRow && !(a.At(r, c) == b.At(r, c)))
        out += "row " + std::to_string(r) + " column " + std::to_string(c) + "; ";
  return out;
}

// ESC ends the entry in a field where something was typed: the field keeps its
// value from before and shows it again, so that the confirmation is asked over
// the form as it will be stored; nothing else on the screen changes but the
// prompt. Confirmed, the record holds what every field showed.
TEST_F(AddressFormTest, EscShowsTheKeptValueBeforeTheConfirmation) {
  struct Case {
    const char* what;
    bool add;
    std::function<void(Scenario&)> type;  // after the customer number, up to the ESC
    AddressField field;
    std::string shown;  // the field's cells at the confirmation
  };
  const auto enters = [](Scenario& t, int n) {
    for (int i = 0; i < n; ++i) t.terminal.Press(Enter);
  };
  const std::vector<Case> cases = {
      {"add: the Name", true, [](Scenario& t) { t.terminal.Type("ACME FREIGHT"); }, AddressField::Name,
       std::string(30, ' ')},
      {"add: the proposal of the first cycle", true, [](Scenario& t) { t.Field("ACME FREIGHT"); },
       AddressField::AbbrevName, "      "},
      {"add: typed over the proposal", true,
       [](Scenario& t) {
         t.Field("ACME FREIGHT");
         t.terminal.Type("XY");
       },
       AddressField::AbbrevName, "      "},
      {"add: the proposal of the second cycle", true,
       [&](Scenario& t) {
         t.Field("ACME FREIGHT");
         t.Field("XY");  // XYME F
         enters(t, 4);
         t.Field("62701");
         enters(t, 2);  // the credit code, then the Name again
       },
       AddressField::AbbrevName, "XYME F"},
      {"modify: the City", false,
       [&](Scenario& t) {
         enters(t, 4);
         t.terminal.Type("NEWTOWN");
       },
       AddressField::City, "SPRINGFIELD     "},
      {"modify: the abbreviation", false,
       [&](Scenario& t) {
         enters(t, 1);
         t.terminal.Type("ZZ");
       },
       AddressField::AbbrevName, "ACME F"},
      {"modify: the credit code after one refused", false,
       [&](Scenario& t) {
         enters(t, 7);
         t.Field("3");
         t.terminal.Type("2");
       },
       AddressField::CreditCode, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario t;
    t.AddRecords({t.acme});
    std::vector<term::TextScreen> seen;
    t.terminal.onWait = [&seen](const term::TextScreen& s) { seen.push_back(s); };
    t.terminal.Type(c.add ? "1" : "2");
    t.Field(c.add ? "43" : "42");
    c.type(t);
    t.terminal.Press(Esc);
    t.terminal.Press(Enter);
    t.Start();
    // The waits: in the field, at the confirmation, at the next form.
    ASSERT_GE(seen.size(), 3u);
    const term::TextScreen& typed = seen[seen.size() - 3];
    const term::TextScreen& confirm = seen[seen.size() - 2];

    const int row = kFormRows[static_cast<std::size_t>(c.field)];
    term::TextScreen expected = typed;
    for (std::size_t i = 0; i < c.shown.size(); ++i)
      expected.Put(row, 31 + static_cast<int>(i), {static_cast<std::uint8_t>(c.shown[i]), NormalColour});
    EXPECT_EQ(Differences(confirm, expected, 24), "");
    const std::string prompt =
        c.add ? "Press ENTER to add, ESCAPE to reject." : "Press ENTER to accept changes, ESCAPE to reject.";
    EXPECT_EQ(confirm.RowText(24).substr(0, prompt.size()), prompt);

    const std::string record = t.RecordOf(c.add ? "    43" : "    42");
    ASSERT_EQ(record.size(), 116u);
    for (std::size_t f = 0; f < kShippingAddressFields.size(); ++f) {
      const RecordField& field = kShippingAddressFields[f];
      EXPECT_EQ(confirm.RowBytes(kFormRows[f]).substr(30, static_cast<std::size_t>(field.width)),
                record.substr(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.width)))
          << field.name;
    }
  }
}

}  // namespace

// The suite's record rules that NA, rmutil and the demo share: a fault here
// shows in all three at once.
#include <gtest/gtest.h>

#include <string>

#include "record/control_record_layout.h"
#include "record/customer_number.h"
#include "record/field_characters.h"

namespace {

TEST(RecordRules, TemporaryCustomerNumbers) {
  struct Case {
    std::string_view custNo;
    bool prefix, whole;
  };
  const Case cases[] = {
      {"* 1", true, true},  {"* 999", true, true}, {"* 1234", true, true}, {"* ", true, false},
      {"* 1 ", true, false}, {"* 1A", true, false}, {"*1", false, false},  {" * 1", false, false},
      {"    12", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasTemporaryPrefix(c.custNo), c.prefix) << c.custNo;
    EXPECT_EQ(IsTemporaryCustNo(c.custNo), c.whole) << c.custNo;
  }
  EXPECT_EQ(TemporaryCustNo(7), "* 7");
  EXPECT_TRUE(IsTemporaryCustNo(TemporaryCustNo(kLastTemporaryNumber)));
}

// Where a number is stored is where the audit looks for it: every number an
// add may store, placed by the rule, is found in place; placed otherwise, not.
TEST(RecordRules, ACustomerNumberStandsWhereItsShapeSaysItIsStored) {
  for (std::string_view number : {"42", "123456", "*", "A 1", "* 7", "* 1234"}) {
    SCOPED_TRACE(number);
    const std::size_t start = CustNoStart(number, 6);
    std::string placed(6, ' ');
    placed.replace(start, number.size(), number);
    EXPECT_EQ(FaultOfStoredCustNo(placed), StoredCustNoFault::None) << placed;
    if (number.size() == 6) continue;
    std::string elsewhere(6, ' ');
    elsewhere.replace(start == 0 ? 1 : 0, number.size(), number);
    EXPECT_EQ(FaultOfStoredCustNo(elsewhere), ShapeOfCustNo(number) == CustNoShape::Temporary
                                                  ? StoredCustNoFault::TemporaryNotFromLeft
                                                  : StoredCustNoFault::NotRightJustified)
        << elsewhere;
  }
  EXPECT_EQ(FaultOfStoredCustNo("      "), StoredCustNoFault::Empty);
  EXPECT_EQ(FaultOfStoredCustNo("* 1A  "), StoredCustNoFault::BadTemporary);
}

// A customer number holds what can be typed, the blank to "z"; any other field
// every character of code page 437 but the control characters.
TEST(RecordRules, FieldCharacters) {
  const struct {
    unsigned char c;
    bool inCustNo, inField;
  } cases[] = {{0, false, false},   {31, false, false},  {' ', true, true},    {'z', true, true},
               {'{', false, true},  {127, false, false}, {0x81, false, true},  {0xC4, false, true},
               {0xFF, false, true}};
  for (const auto& [c, inCustNo, inField] : cases) {
    SCOPED_TRACE(static_cast<int>(c));
    const std::string text = std::string("AB") + static_cast<char>(c);
    EXPECT_EQ(FirstCharacterNotInCustNo(text), inCustNo ? std::string_view::npos : 2u);
    EXPECT_EQ(FirstCharacterNotInField(text), inField ? std::string_view::npos : 2u);
  }
}

// What NA writes, rmutil's audit reads back, whatever the value.
TEST(RecordRules, ControlCountsReadBackAsWritten) {
  for (int value : {0, 7, -7, 12345, -32768, 32767}) {
    suite::SuiteContext ctx;
    ctx.AddressCount = static_cast<suite::Int>(value);
    std::array<char, kControlRecordLength> record;
    record.fill('x');
    PutControlFields(ctx, record);
    const RecordField& count = FieldOf(ControlField::AddressCount);
    const std::string_view field(record.data() + count.offset, static_cast<std::size_t>(count.width));
    EXPECT_EQ(DecimalValue(field), value) << field;
    EXPECT_EQ(record[46], 'x');  // the rest of the record stays
  }
  for (std::string_view text : {"", "   ", "-", "1 2", "+3", "4x", "--5"}) EXPECT_EQ(DecimalValue(text), std::nullopt) << text;
}

}  // namespace

// How CSV fields become an address record and back.
#include <gtest/gtest.h>

#include "tools/rmutil/address_csv.h"

namespace {

using rmutil::AddressFromCsv;
using rmutil::AddressToCsv;

std::vector<std::string> Row(const std::string& custNo, const std::string& name = "N") {
  return {custNo, name, "AB", "A1", "A2", "CITY", "ST", "12345", "1"};
}

TEST(AddressCsv, CustomerNumbersAreStoredAsTheAddWouldStoreThem) {
  // Each pair is typed then stored: plain numbers are trimmed and right-justified to six, so " 42
  // " becomes "    42"; a "* " temporary number is trimmed and left-justified ("  * 7 " becomes "*
  // 7   "), while "*12" without the blank is right-justified like any other.
  const std::pair<std::string, std::string> cases[] = {
      {"42", "    42"},     {" 42  ", "    42"}, {"123456", "123456"}, {"A 1", "   A 1"},
      {"* 12", "* 12  "},   {"  * 7 ", "* 7   "}, {"*12", "   *12"},   {"*", "     *"},
  };
  for (const auto& [typed, stored] : cases) {
    SCOPED_TRACE(typed);
    std::string record;
    // An empty string from AddressFromCsv means the row was accepted and record filled.
    ASSERT_EQ(AddressFromCsv(Row(typed), record), "");
    EXPECT_EQ(record.substr(0, 6), stored);
  }
}

TEST(AddressCsv, RefusesWhatCannotBeStored) {
  // Each case gives the exact message AddressFromCsv returns for the refused row; byte positions
  // in the messages count from 1.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {Row(""), "CustNo: no customer number"},
      {Row("1234567"), "CustNo: field too long (7 characters, at most 6)"},
      {Row("* 1x"), "CustNo: a temporary number must be \"* \" and digits"},
      {Row("1", std::string(31, 'x')), "Name: field too long (31 characters, at most 30)"},
      {Row("1", "\xE2\x82\xAC"), "Name: character outside code page 437 (or not UTF-8) at byte 1 of the field"},
      {Row("1", "ab\xFF"), "Name: character outside code page 437 (or not UTF-8) at byte 3 of the field"},
      {{"1", "2"}, "2 fields, expected 9"},
      // No field holds a control character; only 32 to 122 can be typed into a
      // customer number.
      {Row("1\t"), "CustNo: control character U+0009 at byte 2 of the field"},
      {Row("~1"), "CustNo: U+007E at character 1 is not a character an operator can type"},
      {Row("\xC3\xA9" "1"), "CustNo: U+00E9 at character 1 is not a character an operator can type"},
  };
  for (const auto& [fields, problem] : cases) {
    std::string record;
    EXPECT_EQ(AddressFromCsv(fields, record), problem);
  }
}

TEST(AddressCsv, FieldsKeepLeadingBlanksAndLoseTrailingOnes) {
  std::string record;
  // Trailing blanks beyond the width are padding, not content.
  ASSERT_EQ(AddressFromCsv(Row("7", "  M\xC3\xBCller" + std::string(40, ' ')), record, rmutil::LetterCase::kAsGiven), "");
  // The record has a fixed width of 116 whatever the field lengths.
  EXPECT_EQ(record.size(), 116u);
  // The UTF-8 pair \xC3\xBC becomes the single code page 437 byte \x81, so "  Müller" takes 8
  // bytes at offset 6 and is padded with 22 blanks to 30.
  EXPECT_EQ(record.substr(6, 30), "  M\x81ller" + std::string(22, ' '));
  std::vector<std::string> fields;
  // Converting back turns \x81 into UTF-8 again and drops the padding but not the two leading
  // blanks.
  AddressToCsv(record, fields);
  EXPECT_EQ(fields, Row("7", "  M\xC3\xBCller"));
}

}  // namespace

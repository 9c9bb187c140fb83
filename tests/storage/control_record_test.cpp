#include "NA/storage/control_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "NA/shell/transfers.h"
#include "tests/support/program_fixture.h"

namespace {

std::string Write(suite::SuiteContext& ctx) {
  try {
    WriteControlRecord(ctx);
  } catch (const TransferRequested& t) {
    return t.program;
  }
  return "";
}

TEST(ControlRecord, DecimalText) {
  EXPECT_EQ(DecimalText(42), " 42");
  EXPECT_EQ(DecimalText(0), " 0");
  EXPECT_EQ(DecimalText(-7), "-7");
  EXPECT_EQ(DecimalText(-32768), "-32768");
}

TEST(ControlRecord, WritesTheSevenFieldsOfRecord3AndNothingElse) {
  struct Case {
    int shipments, addresses, temporary;
    std::string text1, text2, text3, text6;
    std::string fields;  // the first 46 bytes of record 3
  };
  const std::vector<Case> cases = {
      {0, 123, 0, "AB", "", "CONTROL", "X",
       "AB" "        " "CONTROL      " " 0   " " 123    " "X     " " 0  "},
      {12345, -5, 1000, "ABC", "12345678", "123456789012345", "1234567",
       "AB" "12345678" "1234567890123" " 1234" "-5      " "123456" " 100"},
  };
  for (const Case& c : cases) {
    ProgramFixture f;
    f.ctx.ShipmentCount = static_cast<suite::Int>(c.shipments);
    f.ctx.AddressCount = static_cast<suite::Int>(c.addresses);
    f.ctx.TempAddressCount = static_cast<suite::Int>(c.temporary);
    f.ctx.ControlText1 = c.text1;
    f.ctx.ControlText2 = c.text2;
    f.ctx.ControlText3 = c.text3;
    f.ctx.ControlText6 = c.text6;
    ASSERT_EQ(Write(f.ctx), "");
    ASSERT_EQ(c.fields.size(), 46u);
    const std::string expected =
        std::string(128, 'a') + std::string(128, 'b') + c.fields + std::string(128 - 46, 'c') + std::string(128, 'd');
    EXPECT_EQ(f.ControlFileBytes(), expected) << c.addresses;
  }
}

TEST(ControlRecord, AShortFileIsExtendedWithBlanks) {
  ProgramFixture f;
  std::ofstream(f.controlFile, std::ios::binary | std::ios::trunc) << std::string(128, 'a') << "bb";
  f.ctx.AddressCount = 7;
  ASSERT_EQ(Write(f.ctx), "");
  const std::string bytes = f.ControlFileBytes();
  ASSERT_EQ(bytes.size(), 3u * 128);
  EXPECT_EQ(bytes.substr(0, 130), std::string(128, 'a') + "bb");
  EXPECT_EQ(bytes.substr(130, 126), std::string(126, ' '));
  EXPECT_EQ(bytes.substr(256 + 28, 8), " 7      ");
  EXPECT_EQ(bytes.substr(256 + 46), std::string(128 - 46, ' '));
}

TEST(ControlRecord, AMissingFileGoesToStatusWith12) {
  ProgramFixture f;
  f.ctx.ControlFileName = f.dir.File("NOSUCH.DAT");
  EXPECT_EQ(Write(f.ctx), "ST");
  EXPECT_EQ(f.ctx.ErrorLocation, "NA3690");
  EXPECT_EQ(f.ctx.FileStatus, 12);
}

TEST(ControlRecord, AnUnwritableFileGoesToStatusWith2) {
  ProgramFixture f;
  // A directory cannot be opened for writing, even by root.
  f.ctx.ControlFileName = f.dir.path().string();
  EXPECT_EQ(Write(f.ctx), "ST");
  EXPECT_EQ(f.ctx.ErrorLocation, "NA3690");
  EXPECT_EQ(f.ctx.FileStatus, 2);
}

}  // namespace

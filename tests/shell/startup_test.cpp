#include <gtest/gtest.h>

#include "NA/storage/shipping_address.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "tests/support/program_fixture.h"

namespace {

using namespace term::keys;

TEST(Startup, PresetFlagsChooseBetweenAddAndMenu) {
  struct Case {
    int addMode, tempMode;
    bool add;
  };
  for (const Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}, Case{1, 1, true}, Case{2, 0, false}}) {
    ProgramFixture f;
    f.ctx.PresetAddMode = static_cast<suite::Int>(c.addMode);
    f.ctx.PresetTempMode = static_cast<suite::Int>(c.tempMode);
    f.ctx.PresetCustomerNo = "  4711";
    f.Start();
    const bool menu = f.Row(1).starts_with("SHIPPING ADDRESS PROCESSING MENU");
    EXPECT_EQ(menu, !c.add) << c.addMode << "," << c.tempMode;
    if (c.add) {
      EXPECT_EQ(f.Line(7), "            Customer Number  [  4711]");
    }
  }
}

TEST(Startup, CountsTheAddressesOnFile) {
  ProgramFixture f;
  f.AddRecords({AddressRecord("     1"), AddressRecord("     2"), AddressRecord("     3")});
  f.Start();
  EXPECT_EQ(f.State().ctx.AddressCount, 3);
}

TEST(Startup, KeepsTheLow16BitsOfALargeCount) {
  ProgramFixture f;
  // 32770 records: the count's low 16 bits read as a signed number.
  std::unique_ptr<rm::KeyedFileLoad> file;
  ASSERT_EQ(rm::KeyedFileLoad::Open(f.addressFile, rm::ThisStation(""), file), 0);
  ASSERT_EQ(file->Begin(), 0);
  for (int i = 0; i < 32770; ++i) ASSERT_EQ(file->Insert(AddressRecord(RightJustify(std::to_string(i), 6))), 0);
  ASSERT_EQ(file->Commit(), 0);
  file.reset();
  f.Start();
  EXPECT_EQ(f.State().ctx.AddressCount, -32766);
}

TEST(Startup, FailuresOfTheCountGoToStatus) {
  struct Case {
    std::int16_t op;
    const char* tag;
  };
  for (const Case c : {Case{rm::kOpen, "NA3358"}, Case{rm::kStat, "NA3364"}, Case{rm::kClose, "NA13677"}}) {
    ProgramFixture f;
    f.failing.FailNth(c.op, 1, rm::kIoError);
    EXPECT_EQ(f.Start(), "ST") << c.tag;
    EXPECT_EQ(f.State().ctx.ErrorLocation, c.tag);
    EXPECT_EQ(f.State().ctx.FileStatus, rm::kIoError);
    // The menu was never drawn: only the heading start-up shows stands.
    EXPECT_TRUE(f.Row(1).starts_with("SHIPPING ADDRESS PROCESSING MENU")) << c.tag;
    EXPECT_EQ(f.ScreenText().find("Please select an activity."), std::string::npos) << c.tag;
  }
}

TEST(Startup, AMissingAddressFileGoesToStatusWith12) {
  ProgramFixture f;
  f.ctx.AddressFileName = f.dir.File("NOSUCH.DAT");
  EXPECT_EQ(f.Start(), "ST");
  EXPECT_EQ(f.State().ctx.ErrorLocation, "NA3358");
  EXPECT_EQ(f.State().ctx.FileStatus, 12);
}

}  // namespace

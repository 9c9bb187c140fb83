#include "tests/maintenance/activity_fixture.h"

#include <array>

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/tally_of.h"

namespace {

struct InquiryScenario : Scenario {
  InquiryScenario() {
    AddRecords({AddressRecord("     0", "ZERO"), AddressRecord("     7", "SEVEN"), AddressRecord("    42", "FORTY TWO"),
                AddressRecord("* 3", "TEMPORARY")});
  }
  std::string NameShown() const { return RowText(8, 31, 30); }
};

class InquiryTest : public ::testing::Test, public InquiryScenario {};

TEST_F(InquiryTest, EmptyEntryStartsAfterZeroAndEnterWrapsToTheFirst) {
  std::vector<std::string> names;
  terminal.onWait = [&](const term::TextScreen& s) { names.push_back(s.RowBytes(8).substr(30, 10)); };
  terminal.Type("3");
  terminal.Press(Enter);
  for (int i = 0; i < 4; ++i) terminal.Press(Enter);
  Start();
  // Key order: "     0" < "     7" < "    42" < "* 3   ".
  const std::vector<std::string> shown(names.end() - 5, names.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"SEVEN     ", "FORTY TWO ", "TEMPORARY ", "ZERO      ", "SEVEN     "}));
  EXPECT_EQ(RowText(24, 1, 69), "Press ENTER for next customer, ESCAPE to specify the customer number.");
}

TEST_F(InquiryTest, StartUpAndEachStepReadTheFileOnce) {
  // The store's read transactions at every wait for a key: each costs a look
  // for a hot journal beside the file, so a step's reads share one.
  std::vector<long> reads;
  terminal.onWait = [&](const term::TextScreen&) { reads.push_back(rm::TallyOf(*manager).readTransactions); };
  terminal.Type("3");
  Field("7");
  for (int i = 0; i < 4; ++i) terminal.Press(Enter);
  const long before = rm::TallyOf(*manager).readTransactions;
  Start();
  ASSERT_GE(reads.size(), 6u);
  EXPECT_EQ(reads.front() - before, 2) << "before the menu: the open's reads, then the Stat";
  // The starting number (Get Greater or Equal), then each ENTER (Get Next
  // and the record again by its key).
  for (std::size_t i = reads.size() - 5; i < reads.size(); ++i) EXPECT_EQ(reads[i] - reads[i - 1], 1) << i;
}

TEST_F(InquiryTest, StartingNumbers) {
  struct Case {
    std::string typed, name;
  };
  for (const Case& c : {Case{"7", "SEVEN"}, Case{" 7 ", "SEVEN"}, Case{"8", "FORTY TWO"}, Case{"999999", "ZERO"},
                        Case{"* 3", "TEMPORARY"}}) {
    InquiryScenario t;
    t.terminal.Type("3");
    t.Field(c.typed);
    t.Start();
    EXPECT_EQ(t.NameShown(), LeftJustify(c.name, 30)) << c.typed;
  }
}

TEST_F(InquiryTest, EscGoesBackToThePromptAndThenToTheMenu) {
  terminal.Type("3");
  Field("7");
  terminal.Press(Esc);
  Start();
  EXPECT_EQ(NameShown(), std::string(30, ' '));
  EXPECT_EQ(RowText(24, 1, 53), "Press ESCAPE to Exit, F10 to select shipping address.");

  InquiryScenario t;
  t.terminal.Type("3");
  t.Field("7");
  t.terminal.Press(Esc);
  t.terminal.Press(Esc);
  t.Start();
  EXPECT_EQ(t.RowText(1, 1, 32), "SHIPPING ADDRESS PROCESSING MENU");
}

TEST(Inquiry, NoAddressesOnFileShowsTheMessageOverTheFormThenTheMenu) {
  ProgramFixture f;
  std::vector<std::string> row2, row22;
  f.terminal.onWait = [&](const term::TextScreen& s) {
    row2.push_back(s.RowBytes(2));
    row22.push_back(s.RowBytes(22));
  };
  f.terminal.Type("3");
  f.terminal.Press(F1);
  f.Start();
  ASSERT_EQ(row22.size(), 3u);
  EXPECT_EQ(row2[1].substr(0, 24), "Shipping Address Inquiry");
  EXPECT_EQ(row22[1].substr(0, 53), "There are no Addresses on file. Press F1 to continue.");
  EXPECT_EQ(f.Row(1).substr(0, 32), "SHIPPING ADDRESS PROCESSING MENU");
  EXPECT_EQ(f.failing.Calls(rm::kOpen), f.failing.Calls(rm::kClose));
}

TEST_F(InquiryTest, AFileEmptiedByAnotherStationSaysSoInsteadOfLooping) {
  // The count says four; another station deletes them all while the
  // operator is at the customer-number prompt.
  int waits = 0;
  terminal.onWait = [&](const term::TextScreen&) {
    if (++waits != 2) return;
    auto other = rm::MakeRecordManager();
    std::array<char, rm::kPositionBlockSize> block{};
    std::array<char, 116> data{};
    std::string key = addressFile;
    std::int16_t length = 116, keyNumber = 0, status = -1;
    const auto call = [&](std::int16_t operation) {
      other->Call(operation, status, block, data, length, key, keyNumber);
      return status;
    };
    ASSERT_EQ(call(rm::kOpen), 0);
    while (call(rm::kGetFirst) == 0) ASSERT_EQ(call(rm::kDelete), 0);
  };
  std::vector<std::string> row22;
  terminal.Type("3");
  terminal.Press(Enter);
  terminal.Press(F1);
  const auto old = terminal.onWait;
  terminal.onWait = [&](const term::TextScreen& s) {
    old(s);
    row22.push_back(s.RowBytes(22));
  };
  Start();
  EXPECT_EQ(row22[2].substr(0, 53), "There are no Addresses on file. Press F1 to continue.");
  EXPECT_EQ(RowText(1, 1, 32), "SHIPPING ADDRESS PROCESSING MENU");
}

TEST_F(InquiryTest, FailuresGoToStatusWithTheirTags) {
  struct Case {
    std::int16_t op;
    int nth;
    const char* tag;
  };
  for (const Case c : {Case{rm::kGetGreaterOrEqual, 1, "NA3668"}, Case{rm::kGetNext, 1, "NA3583"},
                       Case{rm::kOpen, 3, "LookUp-inq"}}) {
    InquiryScenario t;
    t.failing.FailNth(c.op, c.nth, rm::kIoError);
    t.terminal.Type("3");
    if (c.op == rm::kOpen) t.terminal.Press(F10);
    t.terminal.Press(Enter);
    t.terminal.Press(Enter);
    EXPECT_EQ(t.Start(), "ST") << c.tag;
    EXPECT_EQ(t.State().ctx.ErrorLocation, c.tag);
  }
}

}  // namespace

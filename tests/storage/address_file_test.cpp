#include "NA/storage/address_file.h"

#include <gtest/gtest.h>

#include "NA/flow/transfer_request.h"
#include "tests/support/program_fixture.h"

namespace {

// The address operations on their own, over a real file, with the failure seam.
class AddressFileTest : public ::testing::Test {
 protected:
  AddressFileTest() {
    f.AddRecords({AddressRecord("    12", "TWELVE", "TW"), AddressRecord("    42", "FORTY TWO", "FT"),
                  AddressRecord("   100", "HUNDRED", "HU"), AddressRecord("* 1", "TEMPORARY", "TE")});
    f.na = std::make_unique<NaState>(f.ctx, f.screen, f.terminal, &f.failing, f.log);
  }
  NaState& na() { return *f.na; }
  AddressFile& file() { return f.na->addressFile; }
  WorkingAddress& current() { return f.na->CurrentAddress; }

  // Runs an operation expected to end the run; answers the program it goes to.
  template <typename Op>
  std::string Transfer(Op op) {
    try {
      op();
    } catch (const TransferRequested& t) {
      return t.program;
    }
    return "";
  }

  ProgramFixture f;
};

TEST_F(AddressFileTest, ReadCopiesEveryFieldAtFullWidth) {
  file().OpenAddressFile();
  current().CustNo = "    42";
  file().ReadAddress();
  EXPECT_EQ(current().Name, LeftJustify("FORTY TWO", 30));
  EXPECT_EQ(current().AbbrevName, "FT    ");
  EXPECT_EQ(current().CreditCode, " ");
}

TEST_F(AddressFileTest, ReadNextWrapsFromTheLastToTheFirst) {
  file().OpenAddressFile();
  // Key order as text: "    12" < "    42" < "   100" < "* 1   ".
  current().CustNo = "* 1";
  file().ReadAddress();
  file().ReadNextAddress();
  EXPECT_EQ(current().CustNo, "    12");
  file().ReadNextAddress();
  EXPECT_EQ(current().CustNo, "    42");
}

TEST_F(AddressFileTest, ReadAtOrAfter) {
  file().OpenAddressFile();
  struct Case {
    std::string from, found;
  };
  for (const Case& c : {Case{"999999", "    12"}, Case{"     1", "    12"}, Case{"    42", "    42"},
                        Case{"    43", "   100"}, Case{"*", "* 1   "}}) {
    current().CustNo = c.from;
    EXPECT_TRUE(file().ReadAddressAtOrAfter()) << c.from;
    EXPECT_EQ(current().CustNo, c.found) << c.from;
  }
}

TEST_F(AddressFileTest, ReadAtOrAfterOnAnEmptyFileStopsAndSaysSo) {
  ProgramFixture empty;
  NaState state(empty.ctx, empty.screen, empty.terminal, &empty.failing, empty.log);
  state.addressFile.OpenAddressFile();
  state.CurrentAddress.CustNo = "     1";
  EXPECT_FALSE(state.addressFile.ReadAddressAtOrAfter());
  EXPECT_EQ(empty.failing.Calls(rm::kGetGreaterOrEqual), 2);
}

TEST_F(AddressFileTest, ExistsLeavesTheWorkingCopyAlone) {
  file().OpenAddressFile();
  current().CustNo = "    77";
  current().Name = "UNCHANGED";
  EXPECT_FALSE(file().AddressExists());
  EXPECT_EQ(current().Name, "UNCHANGED");
  current().CustNo = "    42";
  EXPECT_TRUE(file().AddressExists());
  EXPECT_EQ(current().Name, "UNCHANGED");
}

TEST_F(AddressFileTest, InsertCutsAndPadsEveryField) {
  file().OpenAddressFile();
  current() = {"    77", std::string(35, 'N'), "AB", "1 MAIN ST", "", "SPRINGFIELD", "IL", "62701", ""};
  ASSERT_TRUE(file().TryInsertAddress());
  current().CustNo = "    77";
  file().ReadAddress();
  EXPECT_EQ(current().Name, std::string(30, 'N'));
  EXPECT_EQ(f.Records()[2], AddressRecord("    77", std::string(30, 'N'), "AB", "1 MAIN ST", "", "SPRINGFIELD",
                                          "IL", "62701", " "));
}

TEST_F(AddressFileTest, UpdateKeepsTheRecordsOldNumber) {
  file().OpenAddressFile();
  current().CustNo = "    42";
  file().ReadAddress();
  current().CustNo = "    99";
  current().City = "NEW CITY";
  file().UpdateAddress();
  const auto records = f.Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].substr(0, 6), "    42");
  EXPECT_EQ(records[1].substr(90, 16), LeftJustify("NEW CITY", 16));
}

TEST_F(AddressFileTest, DeleteRemovesTheRecordLastRead) {
  file().OpenAddressFile();
  current().CustNo = "   100";
  file().ReadAddress();
  ASSERT_TRUE(file().TryDeleteAddress());
  EXPECT_EQ(f.Records().size(), 3u);
  current().CustNo = "   100";
  EXPECT_FALSE(file().AddressExists());
}

TEST_F(AddressFileTest, ReadingAnAbsentNumberEndsTheRun) {
  file().OpenAddressFile();
  current().CustNo = "    77";
  EXPECT_EQ(Transfer([&] { file().ReadAddress(); }), "ST");
  EXPECT_EQ(na().ctx.ErrorLocation, "NA3364");
  EXPECT_EQ(na().ctx.FileStatus, rm::kKeyNotFound);
}

// Each operation's location tag, with the status that the record manager gave:
// in a transfer to "ST", or for the insert and the delete, reported to their
// caller.
TEST(AddressFileTags, EachFailureCarriesItsTagAndStatus) {
  struct Case {
    const char* name;
    std::int16_t op;
    int nth;
    const char* tag;
    std::function<void(AddressFile&, WorkingAddress&)> run;
    bool reported = false;  // answered false rather than transferring
  };
  const std::vector<Case> cases = {
      {"open", rm::kOpen, 1, "NA3358", [](AddressFile& a, WorkingAddress&) { a.OpenAddressFile(); }},
      {"read", rm::kGetEqual, 1, "NA3364",
       [](AddressFile& a, WorkingAddress& c) { c.CustNo = "    42"; a.ReadAddress(); }},
      {"next", rm::kGetNext, 1, "NA3583",
       [](AddressFile& a, WorkingAddress& c) { c.CustNo = "    42"; a.ReadAddress(); a.ReadNextAddress(); }},
      {"next's read", rm::kGetEqual, 2, "NA3364",
       [](AddressFile& a, WorkingAddress& c) { c.CustNo = "    12"; a.ReadAddress(); a.ReadNextAddress(); }},
      {"first after the end", rm::kGetFirst, 1, "NA3593",
       [](AddressFile& a, WorkingAddress& c) { c.CustNo = "    42"; a.ReadAddress(); a.ReadNextAddress(); }},
      {"exists", rm::kGetEqualKeyOnly, 1, "NA3608",
       [](AddressFile& a, WorkingAddress& c) { c.CustNo = "    42"; (void)a.AddressExists(); }},
      {"update", rm::kUpdate, 1, "NA3629",
       [](AddressFile& a, WorkingAddress& c) { c.CustNo = "    42"; a.ReadAddress(); a.UpdateAddress(); }},
      {"insert", rm::kInsert, 1, "NA3639",
       [](AddressFile& a, WorkingAddress& c) { c.CustNo = "    43"; EXPECT_FALSE(a.TryInsertAddress()); }, true},
      {"delete", rm::kDelete, 1, "NA3653",
       [](AddressFile& a, WorkingAddress& c) { c.CustNo = "    42"; a.ReadAddress(); EXPECT_FALSE(a.TryDeleteAddress()); }, true},
      {"at or after", rm::kGetGreaterOrEqual, 1, "NA3668",
       [](AddressFile& a, WorkingAddress& c) { c.CustNo = "     1"; (void)a.ReadAddressAtOrAfter(); }},
      {"close", rm::kClose, 1, "NA3677", [](AddressFile& a, WorkingAddress&) { a.CloseAddressFile(); }},
  };
  for (const Case& c : cases) {
    ProgramFixture f;
    // One record only, so that the read after "    42" runs off the end.
    f.AddRecords({AddressRecord("    42", "FORTY TWO", "FT")});
    if (std::string(c.name) == "next's read") f.AddRecords({AddressRecord("    12")});
    NaState na(f.ctx, f.screen, f.terminal, &f.failing, f.log);
    if (c.op != rm::kOpen) na.addressFile.OpenAddressFile();
    f.failing.FailNth(c.op, c.op == rm::kOpen ? 1 : c.nth, rm::kChangedByOther);
    std::string program;
    try {
      c.run(na.addressFile, na.CurrentAddress);
    } catch (const TransferRequested& t) {
      program = t.program;
    }
    EXPECT_EQ(program, c.reported ? "" : "ST") << c.name;
    EXPECT_EQ(na.ctx.ErrorLocation, c.tag) << c.name;
    EXPECT_EQ(na.ctx.FileStatus, rm::kChangedByOther) << c.name;
  }
}

}  // namespace

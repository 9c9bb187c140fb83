// The record-manager calls the window makes, and what it does when one fails.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/lu/lookup_fixture.h"

namespace {

using namespace term::keys;
using term::Key;
using term::Plain;

const std::string kDoubleTop = "\xC9" + std::string(48, '\xCD') + "\xBB";

int CountOf(const RecordingManager& m, std::int16_t operation) {
  return static_cast<int>(std::count_if(m.calls.begin(), m.calls.end(),
                                        [&](const auto& c) { return c.operation == operation; }));
}

TEST(LookupCalls, EachKeyMakesAFixedWalkAndNoneInsideAPage) {
  AddressFileFixture f;
  f.Create(Numbered(20));
  Session s;
  const std::vector<Key> keys = {Down, Down, Up, PgDn, PgDn, PgDn, Up, End, Down, Plain('b'), Home};
  const long readsBefore = rm::TallyOf(*f.engine).readTransactions;
  ASSERT_EQ(s.Run(f.manager, f.file, keys), LookupEscaped);
  const auto& calls = f.manager.calls;
  ASSERT_EQ(s.callsAtWait.size(), keys.size() + 1);

  // Each key's reads lie between one Begin Read and one End Read (one read of
  // the file), ended before the next wait.
  const std::vector<std::string> expected = {
      "O1 B1 F1 N7 P7 E1",     // open, first page
      "",                      // Down
      "",                      // Down
      "",                      // Up
      "B1 N8 P8 N15 P7 E1",    // PgDn to r9: over the page, one look-ahead, back to row 1, on to r9, load
      "B1 N8 P8 N12 P3 E1",    // PgDn to r17: the load meets the end after r20
      "B1 N4 P3 E1",           // PgDn at the end: the look-ahead meets the end, back to row 1
      "B1 P1 N1 P8 N7 P7 E1",  // Up on line 1: back a page from r17
      "B1 L1 P7 N7 P7 E1",     // End
      "",                      // Down on the last record: End knows the page ends the file
      "B1 G1 N7 P7 E1",        // b
      "B1 F1 N7 P7 E1",        // Home
  };
  EXPECT_EQ(CallRuns(calls, 0, s.callsAtWait[0]), expected[0]);
  for (std::size_t k = 0; k < keys.size(); ++k)
    EXPECT_EQ(CallRuns(calls, s.callsAtWait[k], s.callsAtWait[k + 1]), expected[k + 1]) << "key " << k;
  EXPECT_EQ(CallRuns(calls, s.callsAtWait.back(), calls.size()), "C1");

  // On the file: one read transaction for each key that reads, a page's
  // worth of reads in it (and one more for the open's own reads before the
  // first page).
  EXPECT_EQ(s.readsAtWait[0] - readsBefore, 2);
  for (std::size_t k = 0; k < keys.size(); ++k)
    EXPECT_EQ(s.readsAtWait[k + 1] - s.readsAtWait[k], expected[k + 1].empty() ? 0 : 1) << "key " << k;

  const auto& open = calls.front();
  EXPECT_EQ(open.keyIn, f.file);
  EXPECT_EQ(open.keyNumber, 0);
  EXPECT_TRUE(open.blankPositionBlock);
  for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
    if (calls[i].operation == rm::kBeginRead || calls[i].operation == rm::kEndRead) continue;
    EXPECT_EQ(calls[i].keyNumber, 1) << i;
    EXPECT_EQ(calls[i].dataLengthIn, 116) << i;
    EXPECT_EQ(calls[i].statusIn, 0) << i;
  }
}

TEST(LookupCalls, AReadFailureLeavesTheWindowUpAndTheFileOpen) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::int16_t operation;
    int nth;
    std::int16_t status;
    std::string listLeft;  // the list as the failure leaves it on the screen
  } cases[] = {
      {"Get Next in the middle of paging", {PgDn, PgDn}, rm::kGetNext, 7 + 23 + 3, rm::kIoError,
       "[r9] r10 r11 r12 r13 r14 r15 r16"},
      {"Get Previous on PgUp", {PgDn, PgUp}, rm::kGetPrevious, 7 + 15 + 1, rm::kNoCurrentRecord,
       "[r9] r10 r11 r12 r13 r14 r15 r16"},
      {"Get Previous while End loads", {Down, End}, rm::kGetPrevious, 7 + 3, rm::kLocked,
       "r1 [r2] r3 r4 r5 r6 r7 r8"},
      {"Get Last", {End}, rm::kGetLast, 1, rm::kKeyNotFound, "[r1] r2 r3 r4 r5 r6 r7 r8"},
      {"Get Greater or Equal", {Plain('c')}, rm::kGetGreaterOrEqual, 1, rm::kIoError, "[r1] r2 r3 r4 r5 r6 r7 r8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddressFileFixture f;
    f.Create(Numbered(20));
    f.manager.FailNth(c.operation, c.nth, c.status);
    Session s;
    s.Pattern();
    EXPECT_EQ(s.Run(f.manager, f.file, c.keys), LookupFailed);
    EXPECT_EQ(Cells(s.screen, 10, 15, 64), kDoubleTop);
    EXPECT_EQ(Session::List(s.screen), c.listLeft);
    EXPECT_EQ(CountOf(f.manager, rm::kClose), 0);
    // The failing read is the last one, and its key's read of the file ends
    // with the window all the same.
    const auto& calls = f.manager.calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back().operation, rm::kEndRead);
    EXPECT_EQ(calls[calls.size() - 2].statusOut, c.status) << "the failing read is the last read";
    EXPECT_EQ(s.failedStatus, c.status);
    EXPECT_EQ(s.chosen, "unset");
  }
}

TEST(LookupCalls, AFailureOnTheFirstPageLeavesTheFrame) {
  AddressFileFixture f;
  f.Create(Numbered(20));
  f.manager.FailNth(rm::kGetFirst, 1, rm::kIoError);
  Session s;
  EXPECT_EQ(s.Run(f.manager, f.file, {}), LookupFailed);
  EXPECT_EQ(Cells(s.screen, 10, 15, 64), kDoubleTop);
  EXPECT_EQ(Cells(s.screen, 11, 16, 63), " Cust No. Customer Name                 Abbrev. ");
  EXPECT_TRUE(s.waits.empty());
  EXPECT_EQ(CountOf(f.manager, rm::kClose), 0);
}

TEST(LookupCalls, AFailingOpenDrawsNothing) {
  AddressFileFixture f;
  std::ofstream(f.dir.File("not-keyed.dat")) << "plain text\n";
  for (const std::string& name : {f.file, f.dir.File("not-keyed.dat")}) {
    SCOPED_TRACE(name);
    Session s;
    s.Pattern();
    const term::TextScreen before = s.screen;
    EXPECT_EQ(s.Run(f.manager, name, {}), LookupFailed);
    EXPECT_TRUE(SameCells(s.screen, before));
    EXPECT_TRUE(s.screen.cursorVisible);
    EXPECT_EQ(s.chosen, "unset");
    EXPECT_NE(f.manager.calls.back().statusOut, 0);
    EXPECT_EQ(f.manager.calls.back().operation, rm::kOpen);
    EXPECT_EQ(s.failedStatus, f.manager.calls.back().statusOut);
  }
}

TEST(LookupCalls, AFailingCloseComesAfterTheRestoreAndDropsTheChoice) {
  for (const Key& leave : {Enter, Esc}) {
    AddressFileFixture f;
    f.Create(Numbered(5));
    f.manager.FailNth(rm::kClose, 1, rm::kIoError);
    Session s;
    s.Pattern();
    const term::TextScreen before = s.screen;
    EXPECT_EQ(s.Run(f.manager, f.file, {Down, leave}), LookupFailed);
    EXPECT_TRUE(SameCells(s.screen, before));
    EXPECT_EQ(s.chosen, "unset");
    EXPECT_EQ(s.failedStatus, rm::kIoError);
  }
}

TEST(LookupCalls, AnEmptyFileShowsBlankLinesRefusesEverythingButEsc) {
  AddressFileFixture f;
  f.Create({});
  Session s;
  const std::vector<Key> keys = {Down, Up, PgDn, PgUp, End, Home, Enter, Plain('a')};
  EXPECT_EQ(s.Run(f.manager, f.file, keys), LookupEscaped);
  EXPECT_EQ(s.Bells(), static_cast<int>(keys.size()));
  for (const term::TextScreen& seen : s.waits) {
    EXPECT_EQ(Session::List(seen), "- - - - - - - -");
    for (int row = 12; row <= 19; ++row) EXPECT_EQ(seen.At(row, 16).attr, kWindow);
    EXPECT_FALSE(seen.cursorVisible);
  }
  EXPECT_EQ(s.chosen, "unset");
  // No Get Next or Get Previous: the file gives no current record to move from.
  EXPECT_EQ(CallRuns(f.manager.calls, 0, f.manager.calls.size()), "O1 B1 F1 E1 B1 F1 E1 B1 G1 E1 C1");
}

}  // namespace

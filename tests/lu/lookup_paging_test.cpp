// Paging, moving the bar and searching, as key sequences against real address
// files. Each case is a fresh call of the window; the list is read off the
// screen as the window waits for the closing ESC.
#include <gtest/gtest.h>

#include "tests/lu/lookup_fixture.h"

namespace {

using namespace term::keys;
using term::Key;
using term::Plain;

// bells counts over the whole run, the closing ESC included.
struct Case {
  const char* what;
  std::vector<Key> keys;
  std::string list;  // as Session::List shows it
  int bells;
};

void RunCases(AddressFileFixture& f, const std::vector<Case>& cases) {
  // Each case gets a fresh Session on the one file, so no case inherits another's bar or page; the
  // list checked is the last wait, just before the closing ESC is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    EXPECT_EQ(s.Run(f.manager, f.file, c.keys), LookupEscaped);
    EXPECT_EQ(s.List(), c.list);
    EXPECT_EQ(s.Bells(), c.bells);
  }
}

TEST(LookupPaging, FiveRecordsFitOnePage) {
  AddressFileFixture f;
  f.Create(Numbered(5));
  RunCases(f, {
      {"one page, three blank lines", {}, "[r1] r2 r3 r4 r5 - - -", 0},
      {"Down stops on line 5", {Down, Down, Down, Down, Down}, "r1 r2 r3 r4 [r5] - - -", 1},
      {"PgDn beeps", {PgDn}, "[r1] r2 r3 r4 r5 - - -", 1},
      {"PgUp beeps", {Down, PgUp}, "r1 [r2] r3 r4 r5 - - -", 1},
      {"Up on line 1 beeps", {Up}, "[r1] r2 r3 r4 r5 - - -", 1},
      {"End highlights line 5", {End}, "r1 r2 r3 r4 [r5] - - -", 0},
      {"Home after End", {End, Home}, "[r1] r2 r3 r4 r5 - - -", 0},
  });
}

TEST(LookupPaging, TwentyRecords) {
  AddressFileFixture f;
  // Pages start at r1, r9 and r17: two PgDn leave r17 to r20 and four blank lines, while End fills
  // a whole page backward, r13 to r20, with the bar on r20.
  f.Create(Numbered(20));
  RunCases(f, {
      {"PgDn", {PgDn}, "[r9] r10 r11 r12 r13 r14 r15 r16", 0},
      {"PgDn twice", {PgDn, PgDn}, "[r17] r18 r19 r20 - - - -", 0},
      {"PgDn past the end", {PgDn, PgDn, PgDn}, "[r17] r18 r19 r20 - - - -", 1},
      {"Down past the end", {PgDn, PgDn, Down, Down, Down, Down}, "r17 r18 r19 [r20] - - - -", 1},
      {"Up on line 1 goes back a page", {PgDn, PgDn, PgDn, Up}, "r9 r10 r11 r12 r13 r14 r15 [r16]", 1},
      {"Down on line 8 pages", {Down, Down, Down, Down, Down, Down, Down, Down}, "[r9] r10 r11 r12 r13 r14 r15 r16",
       0},
      {"Down inside the page", {Down, Down, Up}, "r1 [r2] r3 r4 r5 r6 r7 r8", 0},
      {"End", {End}, "r13 r14 r15 r16 r17 r18 r19 [r20]", 0},
      {"Down after End", {End, Down}, "r13 r14 r15 r16 r17 r18 r19 [r20]", 1},
      {"PgUp after End", {End, PgUp}, "[r5] r6 r7 r8 r9 r10 r11 r12", 0},
      {"PgUp on the first page", {PgUp}, "[r1] r2 r3 r4 r5 r6 r7 r8", 1},
      {"Home after paging", {PgDn, PgDn, Home}, "[r1] r2 r3 r4 r5 r6 r7 r8", 0},
  });
}

TEST(LookupPaging, BackFromAPageThatASearchStarted) {
  AddressFileFixture f;
  // A search can start a page anywhere, so going back counts from its top record. From r9 or r10,
  // PgUp shows the eight records before, starting at r1 or r2. From r4 only three records precede,
  // so the page starts at r1 and the bar lands on r3.
  f.Create(Numbered(20));
  RunCases(f, {
      {"b starts at r4", {Plain('b')}, "[r4] r5 r6 r7 r8 r9 r10 r11", 0},
      {"Up on line 1 from r4", {Plain('b'), Up}, "r1 r2 [r3] r4 r5 r6 r7 r8", 0},
      {"PgUp from r4", {Plain('b'), PgUp}, "r1 r2 [r3] r4 r5 r6 r7 r8", 0},
      {"PgUp from r9", {Plain('c'), PgUp}, "[r1] r2 r3 r4 r5 r6 r7 r8", 0},
      {"PgUp from r10", {Plain('d'), PgUp}, "[r2] r3 r4 r5 r6 r7 r8 r9", 0},
      {"Up on line 1 from r10", {Plain('d'), Up}, "r2 r3 r4 r5 r6 r7 r8 [r9]", 0},
      {"PgDn from r4", {Plain('b'), PgDn}, "[r12] r13 r14 r15 r16 r17 r18 r19", 0},
      {"a search after the last name beeps", {Plain('d'), Down, Plain('e')}, "r10 [r11] r12 r13 r14 r15 r16 r17", 1},
      {"z is the last searching key", {Plain('z')}, "[r1] r2 r3 r4 r5 r6 r7 r8", 1},
  });
}

TEST(LookupPaging, TypedCharacterSearchesInUpperCase) {
  // Keys compare as bytes: a search for "b" would land on "bob", and one for
  // "B" without the trailing blanks could pass over the name "B" itself.
  AddressFileFixture f;
  f.Create({{"     1", "Aaron", "AARON"},
            {"     2", "Baker", "BAKER"},
            {"     3", "B Ltd", "B"},
            {"     4", "bob", "bob"},
            {"     5", "Carter", "CARTER"},
            {"     6", "9 Lives", "9LIVES"}});
  // Key-1 order here is 9LIVES, AARON, B, BAKER, CARTER, bob. The blank-padded "B" sorts before
  // "BAKER" and lower case sorts after upper case, so 'b' and 'B' both land on record 3, and 'c'
  // leaves only CARTER and bob.
  RunCases(f, {
      {"b", {Plain('b')}, "[3] 2 5 4 - - - -", 0},
      {"B", {Plain('B')}, "[3] 2 5 4 - - - -", 0},
      {"c", {Plain('c')}, "[5] 4 - - - - - -", 0},
      {"digit", {Plain('0')}, "[6] 1 3 2 5 4 - -", 0},
      {"lower-case names sort after [", {Plain('['), End}, "6 1 3 2 5 [4] - -", 0},
  });
}

TEST(LookupPaging, DuplicateAbbreviatedNamesPageInInsertionOrder) {
  // Inserted out of customer-number order, so key 0 would show another order.
  std::vector<Address> file = {{"     A", "Adams", "ADAMS"}};
  // Ten equal SMITH keys sit between ADAMS and YOUNG. The first page holds A and the first seven
  // inserted, PgDn shows the last three and Z, and 'S' lands on s12, the first inserted.
  for (const char* n : {"s12", "s03", "s07", "s01", "s11", "s05", "s09", "s02", "s10", "s04"})
    file.push_back({std::string("   ") + n, "Smith", "SMITH"});
  file.push_back({"     Z", "Young", "YOUNG"});
  AddressFileFixture f;
  f.Create(file);
  RunCases(f, {
      {"first page", {}, "[A] s12 s03 s07 s01 s11 s05 s09", 0},
      {"PgDn", {PgDn}, "[s02] s10 s04 Z - - - -", 0},
      {"PgDn, PgUp", {PgDn, PgUp}, "[A] s12 s03 s07 s01 s11 s05 s09", 0},
      {"PgDn, Up", {PgDn, Up}, "A s12 s03 s07 s01 s11 s05 [s09]", 0},
      {"End", {End}, "s01 s11 s05 s09 s02 s10 s04 [Z]", 0},
      {"search lands on the first SMITH", {Plain('S')}, "[s12] s03 s07 s01 s11 s05 s09 s02", 0},
  });
}

TEST(LookupPaging, BlankAbbreviatedNamesPageLikeAnyOther) {
  // An address entered without an abbreviation has a blank key 1. Such records
  // sort first; paging among them must not fall back to the first page.
  std::vector<Address> file;
  // i % 10 makes the tenth number "    b0", so b0 pages after b9 by insertion order even though
  // its number sorts first.
  for (int i = 1; i <= 10; ++i) file.push_back({"    b" + std::to_string(i % 10), "No abbreviation", ""});
  file.push_back({"     Z", "Young", "YOUNG"});
  AddressFileFixture f;
  f.Create(file);
  RunCases(f, {
      {"PgDn", {PgDn}, "[b9] b0 Z - - - - -", 0},
      {"PgDn, PgUp", {PgDn, PgUp}, "[b1] b2 b3 b4 b5 b6 b7 b8", 0},
      {"Down on line 8 pages", {Down, Down, Down, Down, Down, Down, Down, Down}, "[b9] b0 Z - - - - -", 0},
      {"End", {End}, "b4 b5 b6 b7 b8 b9 b0 [Z]", 0},
  });
}

TEST(LookupPaging, KeysThatDoNothingBeepAndChangeNothing) {
  AddressFileFixture f;
  f.Create(Numbered(20));
  Session s;
  // Printable, control and extended keys, none of which the window acts on.
  const std::vector<Key> refused = {Plain(' '), Backspace, Plain('\t'), Plain('{'), Plain('\xC8'), Plain('/'),
                                    Left,       Right,     Del,         F1,         F10,          term::Extended(82)};
  EXPECT_EQ(s.Run(f.manager, f.file, refused), LookupEscaped);
  // One bell per key and no other sound, and every wait's screen equals the first, so no refused
  // key moved the bar or redrew the list.
  EXPECT_EQ(s.Bells(), static_cast<int>(refused.size()));
  EXPECT_EQ(s.terminal.sounds.size(), refused.size()) << "the bell is the window's only sound";
  for (const term::TextScreen& seen : s.waits) EXPECT_TRUE(SameCells(seen, s.waits.front()));
}

}  // namespace

#include "NA/maintenance/zip_check.h"

#include <gtest/gtest.h>

#include "tests/support/program_fixture.h"

namespace {

using namespace term::keys;
using term::Sound;

const Sound kLong{Sound::kTone, 400, 2};

// The form's ZIP check on its own, with the zone table set up by the test.
struct ZipBench {
  ZipBench() {
    // ZIP prefix 123 looks up element (2, 3, 4); 000 (1, 1, 1); 999 (10, 10, 10).
    Zone(2, 3, 4) = 5;
    Zone(1, 1, 1) = 2;
    Zone(10, 10, 10) = 8;
  }
  suite::Int& Zone(int i, int j, int k) {
    auto& z = f.ctx.ZoneTable;
    return z.values[static_cast<std::size_t>((k - 1) * 100 + (j - 1) * 10 + (i - 1))];
  }
  // Checks `zip` as the form does, with `keys` answering; true: edit again.
  bool Check(const std::string& zip, std::vector<term::Key> keys, Activity variant = Activity::Add) {
    for (const auto& k : keys) f.terminal.Press(k);
    na = std::make_unique<NaState>(f.ctx, f.screen, f.terminal, &f.failing, f.log);
    na->CurrentAddress.Zip = zip;
    return ZipNeedsReedit(*na, variant);
  }
  std::string Row(int r) const { return f.Row(r); }
  ProgramFixture f;
  std::unique_ptr<NaState> na;
};

TEST(ZipCheck, FiveCharactersLookUpTheFirstThreeDigits) {
  struct Case {
    std::string zip;
    int zone;  // put at (2, 3, 4) before the check
    bool silent;
  };
  const std::vector<Case> cases = {
      {"12345", 2, true}, {"12345", 5, true}, {"12399", 8, true}, {"123AB", 5, true},  // 4th, 5th not looked at
      {"12345", 0, false}, {"12345", 1, false}, {"12345", 9, false}, {"12345", -1, false},
      {"1A345", 5, false}, {"12 45", 5, false}, {" 1234", 5, false},
      {"00000", 0, true},  // (1, 1, 1) holds 2
      {"99999", 0, true},  // (10, 10, 10) holds 8
      {"55555", 0, false},
  };
  for (const Case& c : cases) {
    ZipBench t;
    t.Zone(2, 3, 4) = static_cast<suite::Int>(c.zone);
    // ENTER at the not-on-file message keeps the code.
    EXPECT_FALSE(t.Check(c.zip, {Enter})) << c.zip;
    EXPECT_EQ(t.f.terminal.ScriptDone(), !c.silent) << c.zip << " zone " << c.zone;
    EXPECT_EQ(t.na->CurrentAddress.Zip, c.zip);
  }
}

TEST(ZipCheck, NotOnFileMessageTakesOnlyEnterAndE) {
  ZipBench z;
  auto& f = z.f;
  std::string row24;
  f.terminal.onWait = [&](const term::TextScreen& s) { row24 = s.RowText(24); };
  EXPECT_TRUE(z.Check("55555", {Esc, F1, "x", "e"}));
  EXPECT_EQ(row24.substr(0, 59), "ZIP Code not on file. Press ENTER to continue, E to reedit.");
  EXPECT_EQ(f.screen.At(24, 1).attr, BrightColour);
  // A long tone for the message and one for each of the three refused keys.
  EXPECT_EQ(f.terminal.sounds, std::vector<Sound>(4, kLong));
  // The prompt is put back.
  EXPECT_EQ(f.Row(24), "Press ESCAPE when entry is complete." + std::string(44, ' '));

  ZipBench t;
  EXPECT_TRUE(t.Check("55555", {"E"}));
  ZipBench u;
  EXPECT_FALSE(u.Check("55555", {Enter}));
}

TEST(ZipCheck, OtherLengthsHaveTheirShapeTested) {
  struct Case {
    std::string zip;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"K1A 0B1", false}, {"A9", false}, {" 5", false}, {"-3X", false},
      {"", true}, {"K", true}, {"123456", true}, {"1234567", true}, {"A0A 1B1", true}, {"AB", true}, {"0123", false},
  };
  for (const Case& c : cases) {
    ZipBench t;
    EXPECT_FALSE(t.Check(c.zip, {Enter})) << c.zip;
    EXPECT_EQ(t.f.terminal.ScriptDone(), c.warned) << c.zip;
  }
}

TEST(ZipCheck, WarningAnswersDifferBetweenAddAndModify) {
  ZipBench z;
  auto& f = z.f;
  const std::string warning = "Warning! Zip code may be incorrect. Press ENTER to accept, ESCAPE to edit.";
  // Add: other keys are ignored; ESC edits again; the row is blanked.
  EXPECT_TRUE(z.Check("1234", {"x", F1, Esc}, Activity::Add));
  EXPECT_EQ(f.terminal.sounds, std::vector<Sound>(1, kLong));
  EXPECT_EQ(f.Row(22), std::string(80, ' '));

  // Modify: another key sounds the warning again.
  ZipBench t;
  std::vector<std::string> rows;
  t.f.terminal.onWait = [&](const term::TextScreen& s) { rows.push_back(s.RowText(22)); };
  EXPECT_FALSE(t.Check("1234", {"x", F1, Enter}, Activity::Modify));
  EXPECT_EQ(t.f.terminal.sounds, std::vector<Sound>(3, kLong));
  for (const auto& r : rows) EXPECT_EQ(r.substr(0, warning.size()), warning);
  EXPECT_EQ(t.f.screen.At(22, 1).attr, NormalColour);
  EXPECT_EQ(t.na->CurrentAddress.Zip, "1234");
}

}  // namespace

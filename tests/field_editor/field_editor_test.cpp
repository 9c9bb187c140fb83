#include "console/field_editor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/console/console_fixture.h"

namespace {

using term::Key;
using namespace term::keys;

constexpr int kRow = 10;
constexpr int kCol = 20;
const std::string kBar = "\xB3";  // character 179, the vertical line
const std::string k30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";

const std::string kNumericOnly = "Numeric only. Press F1 to continue.";
const std::string kIllegal = "Illegal character. Press F1 to continue.";

// What the operator sees at one wait for a key.
struct Wait {
  int row, col;
  bool visible;
  std::string message;  // row 22, trailing blanks removed
};

class FieldEditorTest : public ::testing::Test, protected ConsoleFixture {
 protected:
  suite::SuiteContext ctx;
  std::string mask;
  EditEnd end = EditEnd::Exit;
  std::vector<Wait> waits;

  FieldEditorTest() {
    terminal.onWait = [this](const term::TextScreen& s) {
      std::string message = s.RowBytes(22);
      message.erase(message.find_last_not_of(' ') + 1);
      waits.push_back({s.cursorRow, s.cursorCol, s.cursorVisible, message});
    };
  }

  // A field at row 10, column 20, its initial value written there as the
  // caller writes it. The mask is all "A" unless given.
  void Field(const std::string& text, int width, const std::string& maskText = "") {
    ctx.FieldRow = kRow;
    ctx.FieldCol = kCol;
    ctx.FieldWidth = static_cast<suite::Int>(width);
    ctx.FieldText = text;
    ctx.EditExitMode = 5;
    mask = maskText.empty() ? std::string(static_cast<std::size_t>(width), 'A') : maskText;
    con.Locate(kRow, kCol);
    con.Write(text);
  }

  void Keys(const std::vector<Key>& keys) {
    for (const auto& k : keys) terminal.Press(k);
  }

  std::string Edit(EscKey esc = EscKey::ByExitMode) {
    end = EditField(con, ctx, mask, esc);
    ExpectLeftAsOnEveryReturn();
    return ctx.FieldText;
  }

  void ExpectLeftAsOnEveryReturn() {
    EXPECT_EQ(screen.cursorRow, 1);
    EXPECT_EQ(screen.cursorCol, 1);
    EXPECT_FALSE(screen.cursorVisible);
    EXPECT_EQ(screen.colour, NormalColour);
  }

  // Row 10 must hold the field's cells and nothing else.
  void ExpectRow(const std::string& field) {
    std::string row(80, ' ');
    row.replace(kCol - 1, field.size(), field);
    EXPECT_EQ(screen.RowBytes(kRow), row);
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> shown;
    for (const auto& w : waits)
      if (!w.message.empty()) shown.push_back(w.message);
    return shown;
  }

  static std::vector<term::Sound> ShortTones(int n) {
    return std::vector<term::Sound>(static_cast<std::size_t>(n), {term::Sound::kTone, 400, 1});
  }
};

// --- Key sequences ending in ENTER -------------------------------------------

struct KeyCase {
  const char* name;
  std::string text;
  int width;
  std::string mask;       // empty: all "A"
  std::vector<Key> keys;  // ENTER follows
  std::string value;
  int cursor;  // EditCursor when ENTER comes
  int tones;
  std::string shown;  // the field's cells afterwards
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const std::vector<KeyCase> kKeyCases = {
    // Set-up and ENTER's value.
    {"EnterKeepsTheValue", "ABC", 10, "", {}, "ABC", 1, 0, "ABC"},
    {"EmptyFieldGivesEmptyText", "", 10, "", {}, "", 1, 0, ""},
    {"OnlyTrailingBlanksGo", "  AB  CD  ", 10, "", {}, "  AB  CD", 1, 0, "  AB  CD"},
    {"ValueBeyondTheWidthIsDropped", "ABCDEFGH", 5, "", {}, "ABCDE", 1, 0, "ABCDEFGH"},
    {"MaskBeyondTheWidthIsUnused", "ABCDEF", 5, "AAAAA-", {}, "ABCDE", 1, 0, "ABCDEF"},
    {"FixedPositionsOverrideTheValue", "12345", 5, "NN-NN", {}, "12-45", 1, 0, "12345"},
    {"EmptyPositionsAddNothing", "", 5, "NN/NN", {}, "/", 1, 0, ""},
    // Typing.
    {"LowerCaseBecomesCapital", "", 3, "", {"q"}, "Q", 2, 0, "Q"},
    {"TypingReplaces", "ABCDEF", 6, "", {"x", "y"}, "XYCDEF", 3, 0, "XYCDEF"},
    {"TypingPastTheEndTones", "ABCDEF", 6, "", {"u", "v", "w", "x", "y", "z", "q"}, "UVWXYZ", 7, 1, "UVWXYZ"},
    {"NAdmitsDigitsAndBlank", "", 3, "NNN", {" ", "0", "9"}, " 09", 4, 0, " 09"},
    {"AAdmits32To122", "", 4, "", {" ", "!", "`", "z"}, " !`Z", 5, 0, " !`Z"},
    {"TypingPassesFixed", "", 5, "NN-NN", {"1", "2", "3", "4"}, "12-34", 6, 0, "12 34"},
    {"TypingPasses179", "", 5, "AA" + kBar + "AA", {"a", "b", "c"}, "AB" + kBar + "C", 5, 0, "AB C"},
    // Left, Backspace, Right.
    {"BackspaceMovesLeftErasingNothing", "ABCDEF", 6, "", {Right, Right, Right, Backspace}, "ABCDEF", 3, 0, "ABCDEF"},
    {"LeftAtFirstTonesToTheEnd", "ABCDEF", 6, "", {Left}, "ABCDEF", 7, 1, "ABCDEF"},
    {"BackspaceAtFirstTonesToTheEnd", "ABCDEF", 6, "", {Backspace}, "ABCDEF", 7, 1, "ABCDEF"},
    {"LeftFromTheEndToTheLast", "ABCDEF", 6, "", {Left, Left}, "ABCDEF", 6, 1, "ABCDEF"},
    {"RightAtTheLastTones", "ABC", 3, "", {Right, Right, Right}, "ABC", 4, 1, "ABC"},
    {"RightAfterTheLastTones", "ABC", 3, "", {Right, Right, Right, Right}, "ABC", 4, 2, "ABC"},
    {"RightAtTheLastOf30Tones", k30, 30, "", {Left, Left, Right}, k30, 31, 2, k30},
    {"RightPassesFixed", "12-45", 5, "NN-NN", {Right, Right}, "12-45", 4, 0, "12-45"},
    {"LeftPassesFixed", "12-45", 5, "NN-NN", {Right, Right, Left}, "12-45", 2, 0, "12-45"},
    {"RightStopsAt179", "AB", 5, "AA" + kBar + "AA", {Right, Right}, "AB" + kBar, 6, 1, "AB"},
    {"RightStopsAt179BehindFixed", "", 5, "A-" + kBar + "AA", {Right}, "-" + kBar, 6, 1, ""},
    {"LeftPasses179", "", 5, "AA" + kBar + "AA", {Left, Left, Left, Left}, kBar, 2, 1, ""},
    // Del.
    {"DelBlanksAndMovesLeft", "ABCDEF", 6, "", {Right, Right, Del}, "AB DEF", 2, 0, "AB DEF"},
    {"DelAtFirstStays", "ABCDEF", 6, "", {Right, Right, Del, Del, Del}, "   DEF", 1, 0, "   DEF"},
    {"DelAfterTheLastOf30", k30, 30, "", {Left, Del}, k30.substr(0, 29), 29, 1, k30.substr(0, 29) + " "},
    {"DelPassesFixedLeftward", "12-45", 5, "NN-NN", {Left, Del, Del, Del}, "1 -", 1, 1, "1 -  "},
    {"TypingOnAFixedPositionReplacesIt", "12-45", 5, "NN-NN", {Left, Del, Del, "7"}, "127", 4, 1, "127  "},
    // Extended keys without a row of their own are typed: beyond the field, the tone.
    {"ExtendedKeysAfterTheLastTone", "ABC", 3, "", {Left, Home, End, PgUp, F1}, "ABC", 4, 5, "ABC"},
};

class EditFieldKeys : public FieldEditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditFieldKeys, ValueCursorScreenAndTones) {
  const KeyCase& c = GetParam();
  Field(c.text, c.width, c.mask);
  Keys(c.keys);
  terminal.Press(Enter);
  EXPECT_EQ(Edit(), c.value);
  EXPECT_EQ(ctx.EditCursor, c.cursor);
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.back().col, kCol + c.cursor - 1);
  ExpectRow(c.shown);
  EXPECT_EQ(terminal.sounds, ShortTones(c.tones));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(end, EditEnd::Value);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditFieldKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Refused keys ---------------------------------------------------------------

struct RefusalCase {
  const char* name;
  std::string mask;  // the field holds 123 under it
  Key key;           // typed at position 2
  std::string message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const std::vector<RefusalCase> kRefusals = {
    {"AOpenBrace", "AAA", "{", kIllegal},    {"ATab", "AAA", "\t", kIllegal},
    {"ADelete127", "AAA", "\x7f", kIllegal}, {"AHighCharacter", "AAA", "\x80", kIllegal},
    {"AHome", "AAA", Home, kIllegal},        {"AEnd", "AAA", End, kIllegal},
    {"APgUp", "AAA", PgUp, kIllegal},        {"AF1", "AAA", F1, kIllegal},
    {"NLetter", "NNN", "a", kNumericOnly},   {"NSlashBelowZero", "NNN", "/", kNumericOnly},
    {"NColonAboveNine", "NNN", ":", kNumericOnly}, {"NMinus", "NNN", "-", kNumericOnly},
    {"NHome", "NNN", Home, kNumericOnly},
};

class EditFieldRefusals : public FieldEditorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EditFieldRefusals, ShowTheMessageAndLeaveTheFieldAsItWas) {
  const RefusalCase& c = GetParam();
  Field("123", 3, c.mask);
  Keys({Right, c.key, Enter, F1, Enter});  // ENTER while the message waits is dropped
  EXPECT_EQ(Edit(), "123");
  EXPECT_EQ(ctx.EditCursor, 2);
  EXPECT_EQ(waits.back().col, kCol + 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{c.message, c.message}));
  EXPECT_EQ(waits.back().message, "");
  ExpectRow("123");
  EXPECT_EQ(terminal.sounds, ShortTones(1));  // the message's own tone
}

INSTANTIATE_TEST_SUITE_P(Cases, EditFieldRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A Del can leave the cursor on a fixed position. A plain key typed there
// replaces the fixed character (see the key cases); an extended key is refused
// as under "A".
TEST_F(FieldEditorTest, ExtendedKeyOnAFixedPositionIsAnIllegalCharacter) {
  Field("12-45", 5, "NN-NN");
  Keys({Left, Del, Del, Home, F1, Enter});
  EXPECT_EQ(Edit(), "12-");
  EXPECT_EQ(ctx.EditCursor, 3);
  EXPECT_EQ(Messages(), std::vector<std::string>{kIllegal});
  ExpectRow("12-  ");
  EXPECT_EQ(terminal.sounds, ShortTones(2));
}

// --- ESC and the keys of the exit table, under every EditExitMode ------------

// What ESC, Up, Down, F2, F3, F4, F5 and F10 do: '.' nothing, 'E' as ENTER,
// 'F' as F10, 'X' leaves the caller's step.
const std::vector<std::pair<int, std::string>> kExitTable = {
    {1, ".......F"}, {2, ".......F"}, {3, ".......F"}, {7, ".......F"},
    {4, "X......F"}, {5, "X......F"}, {6, "X......F"},
    {0, "EEEEFFFF"}, {8, "EEEEFFFF"}, {100, "EEEEFFFF"}, {-1, "EEEEFFFF"}, {-32768, "EEEEFFFF"},
};
const std::vector<std::pair<const char*, Key>> kExitKeys = {
    {"Esc", Esc}, {"Up", Up}, {"Down", Down}, {"F2", F2}, {"F3", F3}, {"F4", F4}, {"F5", F5}, {"F10", F10},
};

struct ExitCase {
  int mode;
  std::size_t key;  // index into kExitKeys
  char outcome;
  EscKey esc;
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << "mode " << c.mode << " " << kExitKeys[c.key].first; }

// Each row twice: as the table says, and for a caller that keeps ESC for
// itself, where ESC leaves under every mode and the other keys follow the mode.
std::vector<ExitCase> ExitCases() {
  std::vector<ExitCase> cases;
  for (const EscKey esc : {EscKey::ByExitMode, EscKey::Exits})
    for (const auto& [mode, row] : kExitTable)
      for (std::size_t k = 0; k < kExitKeys.size(); ++k)
        cases.push_back({mode, k, esc == EscKey::Exits && k == 0 ? 'X' : row[k], esc});
  return cases;
}

class EditFieldExits : public FieldEditorTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(EditFieldExits, FollowTheExitTable) {
  const ExitCase& c = GetParam();
  Field("ABC", 5);
  ctx.EditExitMode = static_cast<suite::Int>(c.mode);
  Keys({"x", kExitKeys[c.key].second, Enter});  // ENTER is only read when the key is ignored
  switch (c.outcome) {
    case '.':
      EXPECT_EQ(Edit(c.esc), "XBC");
      EXPECT_EQ(end, EditEnd::Value);
      EXPECT_EQ(ctx.EditCursor, 2);
      EXPECT_EQ(waits.back().col, kCol + 1);
      EXPECT_TRUE(waits.back().visible);
      EXPECT_TRUE(terminal.ScriptDone());
      break;
    case 'E':
      EXPECT_EQ(Edit(c.esc), "XBC");
      EXPECT_EQ(end, EditEnd::Value);
      EXPECT_EQ(terminal.StepsLeft(), 1u);
      break;
    case 'F':
      EXPECT_EQ(Edit(c.esc), "");
      EXPECT_EQ(end, EditEnd::Lookup);
      EXPECT_EQ(terminal.StepsLeft(), 1u);
      break;
    case 'X':
      EXPECT_EQ(Edit(c.esc), "");
      EXPECT_EQ(end, EditEnd::Exit);
      EXPECT_EQ(terminal.StepsLeft(), 1u);
      break;
  }
  EXPECT_EQ(ctx.EditExitMode, c.mode);
  ExpectRow("XBC");
  EXPECT_TRUE(terminal.sounds.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, EditFieldExits, ::testing::ValuesIn(ExitCases()), [](const auto& testInfo) {
  const ExitCase& c = testInfo.param;
  return "Mode" + (c.mode < 0 ? "Minus" + std::to_string(-c.mode) : std::to_string(c.mode)) + kExitKeys[c.key].first +
         (c.esc == EscKey::Exits ? "EscKept" : "");
});

// --- Drawing and the working state --------------------------------------------

TEST_F(FieldEditorTest, TheCursorWaitsOnTheFieldAndTypedCharactersAreBright) {
  Field("", 5, "NN-NN");
  Keys({"1", "2", "3", "4", Left, Left, Del, Enter});
  EXPECT_EQ(Edit(), "12- 4");

  ASSERT_EQ(waits.size(), 8u);
  std::vector<int> cols;
  for (const auto& w : waits) {
    EXPECT_EQ(w.row, kRow);
    EXPECT_TRUE(w.visible);
    cols.push_back(w.col);
  }
  EXPECT_EQ(cols, (std::vector<int>{20, 21, 23, 24, 25, 24, 23, 22}));

  // The set-up draws nothing: the caller has drawn the field, here empty, and
  // the fixed "-" is never written.
  EXPECT_EQ(At(kRow, 20), (term::Cell{'1', BrightColour}));
  EXPECT_EQ(At(kRow, 21), (term::Cell{'2', BrightColour}));
  EXPECT_EQ(At(kRow, 22), (term::Cell{' ', NormalColour}));
  EXPECT_EQ(At(kRow, 23), (term::Cell{' ', NormalColour}));  // Del's blank over the bright "3"
  EXPECT_EQ(At(kRow, 24), (term::Cell{'4', BrightColour}));
  ExpectRow("12  4");
}

TEST_F(FieldEditorTest, EveryCallStartsFromAnEmptyField) {
  ctx.EditChars.fill("Z");
  ctx.EditMask.fill("-");
  ctx.EditCursor = 9;
  Field("AB", 4);
  terminal.Press(Enter);
  EXPECT_EQ(Edit(), "AB");
  EXPECT_EQ(ctx.EditCursor, 1);
  for (std::size_t k = 0; k <= 30; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ctx.EditChars[k], k == 1 ? "A" : k == 2 ? "B" : "");
    EXPECT_EQ(ctx.EditMask[k], k >= 1 && k <= 4 ? "A" : "");
  }
}

// The context arrays hold 30 positions; a wider field from a damaged context
// is edited as 30 positions wide.
TEST_F(FieldEditorTest, WidthBeyondThirtyIsHeldToThirty) {
  Field(k30 + "456789", 36);
  Keys({Left, Right, Del, Enter});
  EXPECT_EQ(Edit(), k30.substr(0, 29));
  EXPECT_EQ(ctx.EditCursor, 29);
  EXPECT_EQ(terminal.sounds, ShortTones(2));
}

}  // namespace

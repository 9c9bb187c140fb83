#include "console/field_editor.h"

#include <algorithm>
#include <cstdint>

#include "console/message_line.h"
#include "record/field_characters.h"

namespace {

using suite::Text;
using term::Key;

// The mask characters with a meaning of their own. Every other character marks
// a fixed position that shows itself and that the cursor passes over.
const Text kAlpha = "A";         // admits the field characters, 32 (blank) to 122 ("z")
const Text kNumeric = "N";       // admits "0" to "9" and the blank
const Text kRightStop = "\xB3";  // the vertical line: Right stops in front of it

// The context arrays hold positions 1 to 30.
constexpr int kMaxWidth = 30;

const char* const kNumericOnly = "Numeric only. Press F1 to continue.";
const char* const kIllegalCharacter = "Illegal character. Press F1 to continue.";

// What a key does to the call as a whole.
enum class Outcome { kGoOn, kAccept, kLookup, kLeave };

// What a key has decided, for the drawing that follows: the editing itself has
// already happened in the context fields, nothing has been drawn or sounded.
struct KeyEffect {
  Outcome outcome = Outcome::kGoOn;
  bool endTone = false;             // a move or key beyond the field
  const char* refusal = nullptr;    // a message to show until F1
  int shownPos = 0;                 // a position whose character to write again, 0 for none
  std::uint8_t shownColour = NormalColour;
};

// ESC, and Up, Down and F2 to F5, under EditExitMode: `otherwise` is ENTER's
// outcome for ESC, Up, Down and F2, F10's for F3 to F5, taken when the mode lies
// outside 1 to 7.
Outcome ExitKeyOutcome(int mode, bool esc, Outcome otherwise) {
  if (mode >= kExitToMenu && mode <= kExitToConfirmModify) return esc ? Outcome::kLeave : Outcome::kGoOn;
  if (mode >= 1 && mode <= 7) return Outcome::kGoOn;
  return otherwise;
}

// One call's editing of one field: the positions live in the context fields
// EditChars, EditMask and EditCursor, as the suite expects. Handle decides what
// a key does to them; Draw then shows it, so that the decision can be followed
// apart from the screen.
class FieldEditor {
 public:
  FieldEditor(Console& con, suite::SuiteContext& ctx, EscKey esc)
      : con_(con), ctx_(ctx), esc_(esc), width_(std::clamp<int>(ctx.FieldWidth, 0, kMaxWidth)) {}

  void SetUp(const std::string& maskText);
  Key NextKey();
  KeyEffect Handle(const Key& key);
  void Draw(const KeyEffect& effect);
  // The positions joined, trailing blanks removed.
  Text Value() const;

 private:
  // Positions outside 1 to 30 read as empty, so that a walk along the field
  // never leaves the arrays.
  const Text& MaskAt(int pos) const;
  bool IsFixed(int pos) const { return MaskAt(pos) != kAlpha && MaskAt(pos) != kNumeric; }
  int Cursor() const { return ctx_.EditCursor; }
  void SetCursor(int pos) { ctx_.EditCursor = static_cast<suite::Int>(pos); }
  Text& CharAt(int pos) { return ctx_.EditChars[static_cast<std::size_t>(pos)]; }

  KeyEffect MoveLeft();
  KeyEffect MoveRight();
  KeyEffect Delete();
  KeyEffect EnterKey(const Key& key);
  KeyEffect EndTone();

  Console& con_;
  suite::SuiteContext& ctx_;
  const EscKey esc_;
  const int width_;
};

const Text& FieldEditor::MaskAt(int pos) const {
  static const Text none;
  return pos >= 1 && pos <= kMaxWidth ? ctx_.EditMask[static_cast<std::size_t>(pos)] : none;
}

void FieldEditor::SetUp(const std::string& maskText) {
  // Nothing of an earlier field may show through: a shorter field than the
  // last one would otherwise hand back the last one's characters.
  ctx_.EditMask.fill(Text{});
  ctx_.EditChars.fill(Text{});
  for (int pos = 1; pos <= width_; ++pos) {
    const auto i = static_cast<std::size_t>(pos - 1);
    Text& mask = ctx_.EditMask[static_cast<std::size_t>(pos)];
    Text& chars = CharAt(pos);
    if (i < maskText.size()) mask = maskText.substr(i, 1);
    if (i < ctx_.FieldText.size()) chars = ctx_.FieldText.substr(i, 1);
    // A fixed position stands in the value whatever the initial value held.
    if (IsFixed(pos)) chars = mask;
  }
  ctx_.FieldText.clear();
  SetCursor(1);
}

Key FieldEditor::NextKey() {
  con_.Locate(ctx_.FieldRow, ctx_.FieldCol + Cursor() - 1, 1);
  Key key;
  do key = con_.WaitKey();
  while (key.empty());
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - ('a' - 'A'));
  // The cursor stays out of the field while an extended key is dealt with.
  if (term::IsExtended(key)) con_.Locate(1, 1, 0);
  return key;
}

KeyEffect FieldEditor::Handle(const Key& key) {
  const int mode = ctx_.EditExitMode;
  if (key == term::keys::Enter) return {Outcome::kAccept};
  if (key == term::keys::Esc)
    return {esc_ == EscKey::Exits ? Outcome::kLeave : ExitKeyOutcome(mode, true, Outcome::kAccept)};
  if (key == term::keys::Backspace) return MoveLeft();
  if (term::IsExtended(key)) {
    switch (term::ScanCode(key)) {
      case term::kScanF10:
        return {Outcome::kLookup};
      case term::kScanLeft:
        return MoveLeft();
      case term::kScanRight:
        return MoveRight();
      case term::kScanDel:
        return Delete();
      case term::kScanUp:
      case term::kScanDown:
      case term::kScanF2:
        return {ExitKeyOutcome(mode, false, Outcome::kAccept)};
      case term::kScanF3:
      case term::kScanF4:
      case term::kScanF5:
        return {ExitKeyOutcome(mode, false, Outcome::kLookup)};
      default:
        break;  // Home, End, PgUp, F1, ...: typed like any other key
    }
  }
  return EnterKey(key);
}

void FieldEditor::Draw(const KeyEffect& effect) {
  if (effect.endTone) con_.ShortTone();
  if (effect.refusal != nullptr) {
    con_.MessageText = effect.refusal;
    ShowError(con_);
  }
  if (effect.shownPos != 0) {
    con_.Locate(ctx_.FieldRow, ctx_.FieldCol + effect.shownPos - 1);
    con_.WriteIn(effect.shownColour, CharAt(effect.shownPos));
  }
}

Text FieldEditor::Value() const {
  Text value;
  for (int pos = 1; pos <= width_; ++pos) value += ctx_.EditChars[static_cast<std::size_t>(pos)];
  value.erase(value.find_last_not_of(' ') + 1);  // npos + 1 == 0: all blanks go
  return value;
}

KeyEffect FieldEditor::MoveLeft() {
  int pos = Cursor();
  if (pos <= 1) return EndTone();
  do --pos;
  while (pos > 1 && IsFixed(pos));
  SetCursor(pos);
  return {};
}

KeyEffect FieldEditor::MoveRight() {
  int pos = Cursor();
  if (pos >= width_) return EndTone();
  // The vertical line parts a field into sections that Right does not cross;
  // typing, and Left, do cross it.
  do {
    ++pos;
    if (MaskAt(pos) == kRightStop) return EndTone();
  } while (pos <= width_ && IsFixed(pos));
  SetCursor(pos);
  return {};
}

KeyEffect FieldEditor::Delete() {
  // From after the last position Del works on the last one; on a fixed
  // position (where a Del before it can leave the cursor) on the nearest
  // position to its left that takes input.
  int pos = std::min(Cursor(), width_);
  while (pos > 1 && IsFixed(pos)) --pos;
  if (pos < 1) return {};  // a field without positions
  CharAt(pos) = " ";
  SetCursor(std::max(pos - 1, 1));
  return {.shownPos = pos, .shownColour = NormalColour};
}

KeyEffect FieldEditor::EnterKey(const Key& key) {
  const int pos = Cursor();
  if (pos > width_) return EndTone();
  // An extended key's first character is 0, so the masks refuse it. On a fixed
  // position it is refused as under "A": only typed characters are stored.
  const auto code = static_cast<unsigned char>(key[0]);
  const Text& mask = MaskAt(pos);
  if (mask == kNumeric && code != ' ' && (code < '0' || code > '9')) return {.refusal = kNumericOnly};
  if (mask == kAlpha && !IsTypableCharacter(code)) return {.refusal = kIllegalCharacter};
  if (code == 0) return {.refusal = kIllegalCharacter};

  CharAt(pos) = key;
  int next = pos + 1;
  while (next <= width_ && IsFixed(next)) ++next;
  SetCursor(next);
  return {.shownPos = pos, .shownColour = BrightColour};
}

// Every attempt to move or type beyond the field: a tone, and the cursor after
// the last position, from where Left or Del come back into the field.
KeyEffect FieldEditor::EndTone() {
  SetCursor(width_ + 1);
  return {.endTone = true};
}

}  // namespace

EditEnd EditField(Console& con, suite::SuiteContext& ctx, const std::string& editMaskText, EscKey esc) {
  FieldEditor editor(con, ctx, esc);
  editor.SetUp(editMaskText);
  KeyEffect effect;
  do {
    effect = editor.Handle(editor.NextKey());
    editor.Draw(effect);
  } while (effect.outcome == Outcome::kGoOn);

  con.Locate(1, 1, 0);
  switch (effect.outcome) {
    case Outcome::kAccept:
      ctx.FieldText = editor.Value();
      return EditEnd::Value;
    case Outcome::kLookup:
      ctx.FieldText.clear();  // the edited characters are dropped
      return EditEnd::Lookup;
    case Outcome::kLeave:
    case Outcome::kGoOn:
      break;
  }
  // ESC left: the field keeps on the screen what was typed.
  ctx.FieldText.clear();
  return EditEnd::Exit;
}

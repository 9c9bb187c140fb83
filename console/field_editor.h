// The field editor: every value the operator types goes through EditField.
//
// It edits one single-line field in place on the screen, position by position,
// under a mask: "A" admits characters 32 to 122, "N" the digits and the blank,
// any other mask character is a fixed position that shows that character.
// ENTER hands back the edited value, F10 a request for the lookup window, and
// ESC does what the caller chose through EditExitMode.
#pragma once

#include <string>

#include "console/console.h"
#include "platform/suite/suite_context.h"

// The values of EditExitMode with which ESC leaves the caller's step; each
// names where the flow goes on. With 1 to 3 and 7 ESC is ignored; with a value
// outside 1 to 7, which only a starting program can bring in, ESC and Up, Down
// and F2 act as ENTER, and F3 to F5 as F10.
inline constexpr suite::Int kExitToMenu = 4;           // the activity is abandoned
inline constexpr suite::Int kExitToConfirmAdd = 5;     // the add entry ends at its confirmation
inline constexpr suite::Int kExitToConfirmModify = 6;  // the modify entry ends at its confirmation

// How an entry ended. The caller, which set EditExitMode, turns Exit into its
// next step.
enum class EditEnd {
  Value,   // ENTER, or a key that EditExitMode makes act as ENTER: FieldText holds the value
  Lookup,  // F10, or a key that acts as F10: FieldText is empty
  Exit,    // ESC left the caller's step: FieldText is empty, the screen keeps what was typed
};

// Where ESC is decided.
enum class EscKey {
  ByExitMode,  // as EditExitMode says
  Exits,       // always Exit, whatever EditExitMode says; the other keys still follow it
};

// Edits the field at ctx.FieldRow, ctx.FieldCol, ctx.FieldWidth positions wide,
// starting from ctx.FieldText, under the first FieldWidth characters of
// `editMaskText`. Works in the context fields EditChars, EditMask and
// EditCursor. A Value has its trailing blanks removed. On every return the
// cursor is hidden at row 1, column 1.
EditEnd EditField(Console& con, suite::SuiteContext& ctx, const std::string& editMaskText,
                  EscKey esc = EscKey::ByExitMode);

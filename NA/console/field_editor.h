// The field editor: every value the operator types goes through EditField.
//
// It edits one single-line field in place on the screen, position by position,
// under a mask: "A" admits characters 32 to 122, "N" the digits and the blank,
// any other mask character is a fixed position that shows that character.
// ENTER hands back the edited value, F10 a request for the lookup window, and
// ESC does what the caller chose through EditExitMode.
#pragma once

#include <string>

#include "NA/console/console.h"
#include "platform/suite/suite_context.h"

// Thrown when ESC leaves the caller's step: EditExitMode 4 abandons the
// activity, 5 and 6 end the add or modify entry and lead to its confirmation.
// The run loop catches it; the caller of EditField never sees it return.
struct FieldExit {
  int mode;
};

// Edits the field at ctx.FieldRow, ctx.FieldCol, ctx.FieldWidth positions wide,
// starting from ctx.FieldText, under the first FieldWidth characters of
// `editMaskText`. Works in the context fields EditChars, EditMask and
// EditCursor. On ENTER ctx.FieldText holds the value with trailing blanks
// removed; on F10 `lookupRequested` is 1 and ctx.FieldText empty. On every
// return the cursor is hidden at row 1, column 1.
void EditField(Console& con, suite::SuiteContext& ctx, const std::string& editMaskText, int& lookupRequested);

// The address entry form that the four activities share: its layout, the
// customer-number prompt with the F10 lookup, the rules for customer numbers,
// the display of a stored address and the field-by-field entry.
//
//   Row      Content
//   1        HeaderName; "Date: " at column 61 and HeaderDate after it
//   2        the activity's title
//   4, 5     "Number of Addresses" / "on file: " and AddressCount, column 56
//   7-14,16  the fields: labels from column 13, "[" at 30, values from 31
//   16-18    the credit codes' explanation, from column 36
//   19-21    the temporary-number notice of the preset temporary add
//   22       messages and the ZIP warning
//   24       the prompt of the moment, in BrightColour
#pragma once

#include <string>

#include "NA/flow/step.h"
#include "NA/maintenance/activities.h"
#include "NA/na_state.h"
#include "console/field_editor.h"

// How the customer-number prompt ended.
enum class PromptEnd {
  Number,   // FieldText holds the number, typed or chosen in the lookup window
  Escaped,  // ESC left the prompt; the caller says where the flow goes on
};

// Clears CurrentAddress (each field a single blank) and draws the empty form.
void DrawAddressForm(NaState& na);

// The customer-number prompt, with the activity's prompt text, kind of lookup
// window and failure tag, under the EditExitMode that the caller set (the
// activities set kExitToMenu). `esc` Exits makes ESC end it whatever that mode
// says. A failure of the lookup window goes to "ST".
[[nodiscard]] PromptEnd EnterCustomerNumber(NaState& na, Activity activity, EscKey esc = EscKey::ByExitMode);

// CustNo trimmed, right-justified in six characters and shown; nothing in the
// preset add modes. FieldText keeps the trimmed number.
void NormaliseCustNo(NaState& na);

// True when FieldText is a temporary number ("* " after any leading blanks,
// which it loses) and this is not the preset temporary add.
[[nodiscard]] bool CheckReservedCustNo(NaState& na);

// When FieldText is empty: "Input required.Press F1." and false; else true.
[[nodiscard]] bool RequireInput(NaState& na);

// Refuses the customer number entered: `message` on row 22 until F1, then the
// number's brackets emptied for the next try.
void RefuseCustomerNumber(NaState& na, const std::string& message);

// The field-by-field entry, cycle after cycle, under the EditExitMode that the
// caller set (kExitToConfirmAdd or kExitToConfirmModify); returns when ESC ends
// it, the field in which ESC came keeping its value from before and showing it
// again in place of what was typed.
void EnterAddressFields(NaState& na, Activity variant);

// Writes the nine fields of CurrentAddress into the form; the details without
// the customer number.
void ShowAddress(NaState& na);
void ShowAddressDetails(NaState& na);

// Closes the address file and goes back to the main menu.
Step ReturnToMenu(NaState& na);

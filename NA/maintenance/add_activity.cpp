// Adding addresses: one after another from the menu, or the single preset add
// that another suite program asks for.
#include <string>

#include "NA/flow/transfer_request.h"
#include "NA/maintenance/activities.h"
#include "NA/maintenance/activity_steps.h"
#include "NA/maintenance/address_form.h"
#include "NA/maintenance/count_keeping.h"

namespace {

enum class AddMode { Ordinary, Preset, PresetTemporary };

// Chosen afresh at every cycle from the two flags, which this program never
// changes.
AddMode ModeOf(const suite::SuiteContext& ctx) {
  if (ctx.PresetTempMode == 1) return AddMode::PresetTemporary;
  if (ctx.PresetAddMode == 1) return AddMode::Preset;
  return AddMode::Ordinary;
}

void WriteTemporaryNotice(Console& con) {
  const char* lines[] = {
      "Shipping Address Numbers * 1 to * 999 are reserved for temporary Addressses.",
      "Temporary Addresses are numbered in the order you enter them.",
      "All Temporary Addresses may be deleted when you delete Manifest Information.",
  };
  for (int i = 0; i < 3; ++i) {
    con.Locate(19 + i, 1);
    con.WriteIn(BrightColour, lines[i]);
  }
}

// Leaves a preset add for "MN", the address file closed.
[[noreturn]] void LeavePresetAdd(NaState& na) {
  na.addressFile.CloseAddressFile();
  ExitToMain(na.ctx);
}

// The customer-number prompt until a number is given. In a preset add it is
// reached only after the preset number was refused, and runs under the
// EditExitMode that the starting program brought; but ESC there always ends it,
// whatever that mode says, so that the operator is never held at the prompt.
PromptEnd AskCustomerNumber(NaState& na, AddMode mode) {
  const EscKey esc = mode == AddMode::Ordinary ? EscKey::ByExitMode : EscKey::Exits;
  do {
    if (EnterCustomerNumber(na, Activity::Add, esc) == PromptEnd::Escaped) return PromptEnd::Escaped;
    na.CurrentAddress.CustNo = na.ctx.FieldText;
  } while (!RequireInput(na));
  return PromptEnd::Number;
}

}  // namespace

Step AddActivity(NaState& na) { return OpenForActivity(na, Step::AddCycle); }

Step AddCycle(NaState& na) {
  const AddMode mode = ModeOf(na.ctx);
  na.con.Locate(1, 1, 0);
  DrawAddressForm(na);

  bool prompt = true;
  if (mode == AddMode::Ordinary) {
    na.ctx.EditExitMode = kExitToMenu;
    na.ctx.FieldText.clear();
    na.con.Locate(2, 1);
    na.con.Write("Add Shipping Addresses");
  } else {
    na.con.Locate(7, 31);
    na.con.WriteIn(BrightColour, na.ctx.PresetCustomerNo);
    na.CurrentAddress.CustNo = na.ctx.PresetCustomerNo;
    // The reserved-number test below looks at FieldText; in a preset add that
    // is the preset number, not whatever the starting program left there.
    na.ctx.FieldText = na.ctx.PresetCustomerNo;
    if (mode == AddMode::PresetTemporary && na.ctx.TempAddressCount < 1) WriteTemporaryNotice(na.con);
    prompt = false;
  }

  for (;; prompt = true) {
    if (prompt && AskCustomerNumber(na, mode) == PromptEnd::Escaped) {
      if (mode == AddMode::Ordinary) return Step::ReturnToMenu;
      // The preset add is given up, as rejecting it at the confirmation would.
      if (mode == AddMode::PresetTemporary) na.ctx.AddCancelled = 1;
      LeavePresetAdd(na);
    }
    NormaliseCustNo(na);

    if (CheckReservedCustNo(na)) {
      RefuseCustomerNumber(na, "Customer Number reserved for Temporary Number. Press F1 to continue.");
      continue;
    }
    if (na.addressFile.AddressExists()) {
      RefuseCustomerNumber(na, "Customer number already on file. Press F1.");
      continue;
    }
    na.ctx.EditExitMode = kExitToConfirmAdd;
    EnterAddressFields(na, Activity::Add);
    return Step::ConfirmAdd;
  }
}

Step ConfirmAdd(NaState& na) {
  if (Confirmed(na, "Press ENTER to add, ESCAPE to reject."))
    ChangeAddressCount(na, +1, [&] { return na.addressFile.TryInsertAddress(); });
  else if (na.ctx.PresetTempMode == 1)
    na.ctx.AddCancelled = 1;
  if (na.ctx.PresetAddMode == 1 || na.ctx.PresetTempMode == 1) LeavePresetAdd(na);
  return Step::AddCycle;
}

// Changing stored addresses field by field; the customer number stays.
#include "NA/maintenance/activities.h"
#include "NA/maintenance/activity_steps.h"
#include "NA/maintenance/address_form.h"
#include "record_manager_call/record_manager_call.h"

Step ModifyActivity(NaState& na) { return OpenForActivity(na, Step::ModifyCycle); }

Step ModifyCycle(NaState& na) {
  BeginCycle(na, "Modify Shipping Addresses");
  for (;;) {
    if (EnterCustomerNumber(na, Activity::Modify) == PromptEnd::Escaped) return Step::ReturnToMenu;
    na.CurrentAddress.CustNo = na.ctx.FieldText;
    if (!RequireInput(na)) continue;
    NormaliseCustNo(na);
    {
      // The test and the read of the record as one read of the file; the
      // refusal below waits for a key, so it stays outside.
      RecordManagerReadScope reads(na.recordManager);
      if (na.addressFile.AddressExists()) {
        na.addressFile.ReadAddress();
        break;
      }
    }
    RefuseCustomerNumber(na, "Customer number not on file. Press F1.");
  }
  na.ctx.EditExitMode = kExitToConfirmModify;
  ShowAddressDetails(na);
  EnterAddressFields(na, Activity::Modify);
  return Step::ConfirmModify;
}

Step ConfirmModify(NaState& na) {
  if (Confirmed(na, "Press ENTER to accept changes, ESCAPE to reject.")) na.addressFile.UpdateAddress();
  return Step::ModifyCycle;
}

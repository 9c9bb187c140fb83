// Changing stored addresses field by field; the customer number stays.
#include "NA/maintenance/activities.h"
#include "NA/maintenance/address_form.h"
#include "NA/storage/record_manager_call.h"

Step ModifyActivity(NaState& na) {
  na.addressFile.OpenAddressFile();
  return Step::ModifyCycle;
}

Step ModifyCycle(NaState& na) {
  DrawAddressForm(na);
  na.ctx.EditExitMode = kExitToMenu;
  na.con.Locate(2, 1);
  na.con.WriteLine("Modify Shipping Addresses");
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
  na.con.Locate(24, 1);
  na.con.WriteIn(BrightColour, "Press ENTER to accept changes, ESCAPE to reject.");
  for (;;) {
    const Key key = na.con.WaitKey();
    if (key == term::keys::Enter) {
      na.addressFile.UpdateAddress();
      break;
    }
    if (key == term::keys::Esc) break;
  }
  return Step::ModifyCycle;
}

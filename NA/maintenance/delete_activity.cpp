// Deleting addresses, allowed only while no shipping transactions are on file.
#include <string>

#include "NA/console/message_line.h"
#include "NA/maintenance/activities.h"
#include "NA/maintenance/address_form.h"
#include "NA/storage/record_manager_call.h"
#include "NA/maintenance/count_keeping.h"

namespace {

void ConfirmDelete(NaState& na) {
  na.con.Locate(24, 1);
  na.con.WriteIn(BrightColour, "Press ENTER to delete, ESCAPE to save.");
  for (;;) {
    const Key key = na.con.WaitKey();
    if (key == term::keys::Enter) {
      ChangeAddressCount(na, -1, [&] { return na.addressFile.TryDeleteAddress(); });
      return;
    }
    if (key == term::keys::Esc) return;
  }
}

}  // namespace

Step DeleteActivity(NaState& na) {
  na.addressFile.OpenAddressFile();
  if (na.ctx.ShipmentCount != 0) {
    na.con.MessageText = "Purge Shipping Transactions before Deleting Shipping Addresses. Press F1.";
    ShowError(na.con);
    return Step::ReturnToMenu;
  }
  return Step::DeleteCycle;
}

Step DeleteCycle(NaState& na) {
  DrawAddressForm(na);
  na.ctx.EditExitMode = kExitToMenu;
  bool title = true;
  for (;;) {
    if (title) {
      na.con.Locate(2, 1);
      na.con.WriteLine("Delete Shipping Addresses");
    }
    if (EnterCustomerNumber(na, Activity::Delete) == PromptEnd::Escaped) return Step::ReturnToMenu;
    na.con.Locate(7, 31);
    na.con.WriteIn(BrightColour, na.ctx.FieldText, true);
    na.CurrentAddress.CustNo = na.ctx.FieldText;
    title = !RequireInput(na);
    if (title) continue;

    // First the number as typed, then right-justified; the tests and the
    // read of the record as one read of the file. The refusal below waits
    // for a key, so it stays outside.
    {
      RecordManagerReadScope reads(na.recordManager);
      bool found = na.addressFile.AddressExists();
      if (!found) {
        na.ctx.FieldText = std::string(TrimLeft(na.ctx.FieldText));
        na.CurrentAddress.CustNo = RightJustify(na.ctx.FieldText, kCustNoWidth);
        found = na.addressFile.AddressExists();
      }
      if (found) {
        na.addressFile.ReadAddress();
        break;
      }
    }
    RefuseCustomerNumber(na, "Customer number not on file. Press F1");
  }
  ShowAddressDetails(na);
  ConfirmDelete(na);
  return Step::DeleteCycle;
}

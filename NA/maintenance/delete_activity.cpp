// Deleting addresses, allowed only while no shipping transactions are on file.
#include <string>

#include "NA/maintenance/activities.h"
#include "NA/maintenance/activity_steps.h"
#include "NA/maintenance/address_form.h"
#include "NA/maintenance/count_keeping.h"
#include "console/message_line.h"
#include "record_manager_call/record_manager_call.h"

namespace {

constexpr const char* kTitle = "Delete Shipping Addresses";

}  // namespace

Step DeleteActivity(NaState& na) {
  const Step next = OpenForActivity(na, Step::DeleteCycle);
  if (na.ctx.ShipmentCount != 0) {
    na.con.MessageText = "Purge Shipping Transactions before Deleting Shipping Addresses. Press F1.";
    ShowError(na.con);
    return Step::ReturnToMenu;
  }
  return next;
}

Step DeleteCycle(NaState& na) {
  BeginCycle(na, kTitle);
  for (;;) {
    if (EnterCustomerNumber(na, Activity::Delete) == PromptEnd::Escaped) return Step::ReturnToMenu;
    na.con.Locate(7, 31);
    na.con.WriteIn(BrightColour, na.ctx.FieldText, true);
    na.CurrentAddress.CustNo = na.ctx.FieldText;
    if (!RequireInput(na)) {
      // An empty entry is asked for again under the title written anew.
      WriteTitle(na, kTitle);
      continue;
    }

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
  if (Confirmed(na, "Press ENTER to delete, ESCAPE to save."))
    ChangeAddressCount(na, -1, [&] { return na.addressFile.TryDeleteAddress(); });
  return Step::DeleteCycle;
}

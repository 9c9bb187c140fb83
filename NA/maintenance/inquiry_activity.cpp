// Showing stored addresses one after another in customer-number order.
#include "NA/maintenance/activities.h"
#include "NA/maintenance/activity_steps.h"
#include "NA/maintenance/address_form.h"
#include "console/message_line.h"

namespace {

Step NoAddressesOnFile(NaState& na) {
  na.con.MessageText = "There are no Addresses on file. Press F1 to continue.";
  ShowError(na.con);
  return Step::ReturnToMenu;
}

}  // namespace

Step InquiryActivity(NaState& na) { return OpenForActivity(na, Step::InquiryCycle); }

Step InquiryCycle(NaState& na) {
  BeginCycle(na, "Shipping Address Inquiry");
  if (na.ctx.AddressCount == 0) return NoAddressesOnFile(na);

  if (EnterCustomerNumber(na, Activity::Inquiry) == PromptEnd::Escaped) return Step::ReturnToMenu;
  // An empty entry starts at the lowest right-justified number.
  if (na.ctx.FieldText.empty()) na.ctx.FieldText = "1";
  na.CurrentAddress.CustNo = na.ctx.FieldText;
  NormaliseCustNo(na);
  // The count said there were addresses, but another station may have deleted
  // the last of them since.
  if (!na.addressFile.ReadAddressAtOrAfter()) return NoAddressesOnFile(na);
  ShowAddress(na);

  for (;;) {
    na.con.Locate(24, 1);
    na.con.WriteIn(BrightColour, "Press ENTER for next customer, ESCAPE to specify the customer number.");
    Key key;
    do {
      key = na.con.WaitKey();
    } while (key != term::keys::Enter && key != term::keys::Esc);
    if (key == term::keys::Esc) return Step::InquiryCycle;
    na.addressFile.ReadNextAddress();
    ShowAddress(na);
  }
}

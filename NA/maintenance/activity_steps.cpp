#include "NA/maintenance/activity_steps.h"

#include "NA/maintenance/address_form.h"

Step OpenForActivity(NaState& na, Step cycle) {
  na.addressFile.OpenAddressFile();
  return cycle;
}

void BeginCycle(NaState& na, const char* title) {
  DrawAddressForm(na);
  na.ctx.EditExitMode = kExitToMenu;
  WriteTitle(na, title);
}

void WriteTitle(NaState& na, const char* title) {
  na.con.Locate(2, 1);
  na.con.WriteLine(title);
}

bool Confirmed(NaState& na, const char* prompt) {
  na.con.Locate(24, 1);
  na.con.WriteIn(BrightColour, prompt);
  for (;;) {
    const Key key = na.con.WaitKey();
    if (key == term::keys::Enter) return true;
    if (key == term::keys::Esc) return false;
  }
}

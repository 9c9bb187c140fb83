#include "NA/shell/startup.h"

#include "NA/shell/main_menu.h"

Step Startup(Console& con, const suite::SuiteContext& ctx, AddressFile& addresses) {
  con.StartConsole();
  // Seen only while the count waits for the server, beside the wait's
  // counter: otherwise the menu or the add form is drawn over it before the
  // screen is next shown.
  DrawMenuHeading(con, ctx);
  addresses.CountAddresses();
  if (ctx.PresetAddMode == 1 || ctx.PresetTempMode == 1) return Step::AddActivity;
  return Step::MainMenu;
}

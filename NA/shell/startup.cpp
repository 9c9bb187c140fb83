#include "NA/shell/startup.h"

Step Startup(Console& con, const suite::SuiteContext& ctx, AddressFile& addresses) {
  con.StartConsole();
  addresses.CountAddresses();
  if (ctx.PresetAddMode == 1 || ctx.PresetTempMode == 1) return Step::AddActivity;
  return Step::MainMenu;
}

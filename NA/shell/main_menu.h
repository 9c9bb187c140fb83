// The main menu, "SHIPPING ADDRESS PROCESSING MENU": the program's hub.
#pragma once

#include "NA/console/console.h"
#include "NA/shell/flow.h"
#include "NA/shell/menu_state.h"
#include "platform/suite/suite_context.h"

// Draws the menu and runs its key loop. Returns the activity chosen; ESC leaves
// the program for "MN".
Step MainMenu(Console& con, suite::SuiteContext& ctx, MenuState& menu);

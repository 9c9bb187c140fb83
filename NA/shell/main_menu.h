// The main menu, "SHIPPING ADDRESS PROCESSING MENU": the program's hub.
#pragma once

#include "NA/flow/step.h"
#include "console/console.h"
#include "platform/suite/suite_context.h"

// The menu's heading, rows 1 to 3: its title and the date, the rule, the
// header name. Start-up shows it too, so that a wait for the server before
// the menu is drawn is not a blank screen.
void DrawMenuHeading(Console& con, const suite::SuiteContext& ctx);

// Draws the menu and runs its key loop. Returns the activity chosen; ESC leaves
// the program for "MN".
Step MainMenu(Console& con, suite::SuiteContext& ctx);

// The main menu, "SHIPPING ADDRESS PROCESSING MENU": the program's hub.
#pragma once

#include "NA/flow/step.h"
#include "console/console.h"
#include "platform/suite/suite_context.h"

// Draws the menu and runs its key loop. Returns the activity chosen; ESC leaves
// the program for "MN".
Step MainMenu(Console& con, suite::SuiteContext& ctx);

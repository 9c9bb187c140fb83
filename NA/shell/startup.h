// Start-up: prepare the console, count the addresses on file, and choose between
// a preset add and the main menu.
#pragma once

#include "NA/console/console.h"
#include "NA/shell/flow.h"
#include "NA/shell/menu_state.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/suite/suite_context.h"

// Returns the first step: AddActivity when the context asks for a preset add
// (PresetAddMode or PresetTempMode 1), else MainMenu.
Step Startup(Console& con, suite::SuiteContext& ctx, rm::RecordManager* manager, MenuState& menu);

// AddressCount := the record count from the record manager's statistics of the
// address file, its low 16 bits read as a signed number. A failure goes to "ST"
// with "NA3358" (open), "NA3364" (stat) or "NA13677" (close).
void CountAddresses(suite::SuiteContext& ctx, rm::RecordManager* manager, MenuState& menu);

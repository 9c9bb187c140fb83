// Start-up: prepare the console under the menu's heading, count the addresses
// on file, and choose between a preset add and the main menu.
#pragma once

#include "NA/flow/step.h"
#include "NA/storage/address_file.h"
#include "console/console.h"
#include "platform/suite/suite_context.h"

// Returns the first step: AddActivity when the context asks for a preset add
// (PresetAddMode or PresetTempMode 1), else MainMenu. A failure of the count
// goes to "ST" (AddressFile::CountAddresses).
Step Startup(Console& con, const suite::SuiteContext& ctx, AddressFile& addresses);

// The lookup window: the pop-up list from which the operator picks a customer
// by abbreviated name while an activity asks for a customer number (F10).
#pragma once

#include <cstdint>
#include <string>

#include "LU/lookup_environment.h"

// Lists the addresses of `fileName` eight at a time in the order of key 1, on a
// position block of its own, until the operator presses ENTER (`result`
// LookupChosen, `chosenNumber` the customer number of the highlighted line) or
// ESC (LookupEscaped), or a record-manager call fails (LookupFailed, its status
// in `env.failedStatus`). With `result` LookupBrowseOnly on entry the footer
// offers no choice. The screen under the window is put back, except after a
// failed read.
void LookupAddress(LookupEnvironment& env, std::string& chosenNumber, std::int16_t highlightAttr,
                   std::int16_t windowAttr, const std::string& fileName, std::int16_t& result);

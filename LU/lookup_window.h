// The lookup window: the pop-up list from which the operator picks a customer
// by abbreviated name while an activity asks for a customer number (F10).
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "platform/recordmanager/record_manager.h"
#include "screen/text_screen_helpers.h"

// Results of LookupAddress, and the one value it takes in.
inline constexpr std::int16_t LookupChosen = 1;
inline constexpr std::int16_t LookupEscaped = 2;
inline constexpr std::int16_t LookupFailed = 3;
inline constexpr std::int16_t LookupBrowseOnly = 5;

// What the window draws on and reads from, and what it hands back besides its
// result.
struct LookupEnvironment {
  Console& con;
  screen::TextScreenHelpers& screen;
  rm::RecordManager* manager;
  // With LookupFailed: the status of the record-manager call that failed
  // (the window's open, a read or its close), for the caller's report.
  std::int16_t failedStatus = rm::kOk;
};

// Lists the addresses of `fileName` eight at a time in the order of key 1, on a
// position block of its own, until the operator presses ENTER (`result`
// LookupChosen, `chosenNumber` the customer number of the highlighted line) or
// ESC (LookupEscaped), or a record-manager call fails (LookupFailed, its status
// in `env.failedStatus`). With `result` LookupBrowseOnly on entry the footer
// offers no choice. The screen under the window is put back, except after a
// failed read.
void LookupAddress(LookupEnvironment& env, std::string& chosenNumber, std::int16_t highlightAttr,
                   std::int16_t windowAttr, const std::string& fileName, std::int16_t& result);

// What the lookup window works on and what it hands back. A header of its own
// so that the window's insides (window.h) need not include lookup_window.h,
// whose call runs them.
#pragma once

#include <cstdint>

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

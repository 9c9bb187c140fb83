// What the four activities' steps share: the address file opened as an
// activity starts, the form a cycle begins with, and the confirmation that
// a change waits for.
#pragma once

#include "NA/flow/step.h"
#include "NA/na_state.h"

// An activity's first step: opens the address file; `cycle` comes next.
Step OpenForActivity(NaState& na, Step cycle);

// The empty form under kExitToMenu, with the activity's `title` on row 2.
void BeginCycle(NaState& na, const char* title);
void WriteTitle(NaState& na, const char* title);

// `prompt` on row 24, then keys until ENTER (true) or ESC (false); any other
// key is passed over.
[[nodiscard]] bool Confirmed(NaState& na, const char* prompt);

// Keeping the suite's address count true to the file.
#pragma once

#include <functional>

#include "NA/na_state.h"

// Runs `change`, the insert or delete that follows a change of AddressCount by
// `delta` already written to the control record. When it fails, the count is
// put back and the control record rewritten before the failure goes on to
// "ST", so that the suite's count still matches the records on file.
void WithCountKept(NaState& na, int delta, const std::function<void()>& change);

// Keeping the suite's address count true to the file.
#pragma once

#include <functional>

#include "NA/na_state.h"

// Changes AddressCount by `delta`, writes the control record, then runs
// `change`, the insert or delete that the count anticipates: the count on file
// is written before the record. `change` answers false, with ErrorLocation and
// FileStatus set, when it failed. When the control-record write or the change
// fails, the count is put back and the control record rewritten before the
// failure goes on to "ST" with its own tag and status, so that the suite's
// count still matches the records on file.
void ChangeAddressCount(NaState& na, int delta, const std::function<bool()>& change);

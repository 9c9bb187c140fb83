// Keeping the suite's address count true to the file.
#pragma once

#include <functional>

#include "NA/na_state.h"

// Changes AddressCount by `delta`, writes the control record, then runs
// `change` (the insert or the delete, which returns false with ErrorLocation
// and FileStatus set when it fails). The count goes to file before the record,
// and when either write fails the count is put back and rewritten before the
// transfer to "ST" with the first failure's tag and status, so that the
// suite's count still matches the records on file.
void ChangeAddressCount(NaState& na, int delta, const std::function<bool()>& change);

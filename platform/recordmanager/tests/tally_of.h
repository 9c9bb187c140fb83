// The test seam on the file store's tally: what a record manager's files
// have asked of SQLite so far. Tests take the difference around the calls
// they count.
#pragma once

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/store_tally.h"

namespace rm {

// The tally of the files of `manager`, which MakeRecordManager made (not a
// record manager wrapping one: pass the one it wraps). Throws
// std::invalid_argument for any other.
StoreTally TallyOf(const RecordManager& manager);

}  // namespace rm

// Writing the control record, record 3 of the suite's control file, whose
// layout record/control_record_layout.h gives.
#pragma once

#include "platform/posix/file_calls.h"
#include "platform/suite/suite_context.h"
#include "record/control_record_layout.h"

// The LocationTag of every failure of the control record.
inline constexpr const char* kControlRecordTag = "NA3690";

// Rewrites the seven fields of record 3 from the context, through `calls`. A
// missing control file, or one that cannot be read or written, ends the run
// with the transfer to "ST", ErrorLocation "NA3690" and FileStatus 12 (missing)
// or 2 (any other fault). A file shorter than three records is extended with
// blanks. The file is open only for the length of the call.
void WriteControlRecord(suite::SuiteContext& ctx, posix::FileCalls& calls);

// The same write, but a failure is only reported: false, with ErrorLocation
// and FileStatus set as above, and no transfer.
bool StoreControlRecord(suite::SuiteContext& ctx, posix::FileCalls& calls);

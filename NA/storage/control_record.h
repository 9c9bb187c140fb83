// Writing the control record, record 3 of the suite's control file, whose
// layout record/control_record_layout.h gives.
#pragma once

#include <string>

#include "platform/posix/file_calls.h"
#include "platform/suite/suite_context.h"
#include "record/control_record_layout.h"

// The LocationTag of every failure of the control record.
inline constexpr const char* kControlRecordTag = "NA3690";

// Rewrites the seven fields of record 3 from the context, through `calls`. A
// missing control file, or one that cannot be read or written, is reported:
// false, with ErrorLocation "NA3690" and FileStatus 12 (missing) or 2 (any
// other fault), `why` saying what the fault was, and no transfer, for the
// caller keeps the address count and puts it back first. The control file
// must be a regular file, reached through no link another user could have
// planted (FileCalls::Open); anything else is such a fault. A file shorter
// than three records is extended with blanks. The file is open only for the
// length of the call.
bool StoreControlRecord(suite::SuiteContext& ctx, posix::FileCalls& calls, std::string& why);

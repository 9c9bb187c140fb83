// The audit's look at the keyed file itself, beside its records: what its
// schema holds that the file's own schema does not make (a trigger, a view,
// another table or index), or one of its own indexes gone. Someone who could
// write the file has been at it; the record manager never runs what was
// planted, but the file's keeper should know.
#pragma once

#include <string>

#include "tools/rmutil/check_report.h"

namespace rmutil {

// Adds one finding of the whole file per object, field "Schema". Throws
// Failure when the schema cannot be read. A keyed file on a server is not
// audited.
void CheckSchema(const std::string& file, CheckReport& report);

}  // namespace rmutil

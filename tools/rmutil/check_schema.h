// The audit's look at the keyed file itself, beside its records: what its
// schema holds that the file's own schema does not make (a trigger, a view,
// another table or index), or one of its own indexes gone. Someone who could
// write the file has been at it; the record manager never runs what was
// planted, but the file's keeper should know.
#pragma once

#include <string>
#include <vector>

#include "tools/rmutil/check_report.h"

namespace rmutil {

// Adds one finding of the whole file per object, field "Schema". Throws
// Failure when the schema cannot be read.
void CheckSchema(const std::string& file, CheckReport& report);

// Of a keyed file on a server whose schema holds what its Open refuses it
// for (objects of someone else's), the findings, each as CheckSchema words
// it; none for any other file, whose records are read first.
std::vector<std::string> RefusedSchemaProblems(const std::string& file);

}  // namespace rmutil

// Handing control to another program of the suite.
//
// A transfer writes the whole context to the context file and replaces this
// process by the named program, which reads the context from the same file.
// The caller restores the terminal first: nothing of this program runs after a
// transfer, not even its destructors.
#pragma once

#include <string>
#include <string_view>

#include "platform/suite/suite_context.h"

namespace suite {

// The programs of the suite that are ever started by name. Only these names
// reach the file system, so no value from outside can choose the program.
enum class Program { MN, ST, NA };

std::string_view ProgramName(Program program);

// The context file: $SUITE_CONTEXT, or suite-context.json in the current
// directory when the variable is unset or empty.
std::string ContextPath();

// The directory of the suite's programs: $SUITE_DIR, or, when it is unset or
// empty, the directory of the running executable. Empty when neither is known.
std::string SuiteDirectory();

// Writes the context atomically to the file it was read from (context.file),
// or to ContextPath() for a context made in memory, then execs
// SuiteDirectory()/NAME with argument 0 = NAME, no other arguments, the same
// environment and the same current directory. Never returns:
//  - the context cannot be written: one line on stderr, exit status 1, no exec;
//  - the exec fails: one line on stderr naming the program, the path and the
//    reason, exit status 127 (the context has been written).
[[noreturn]] void TransferTo(Program program, const SuiteContext& context);

}  // namespace suite

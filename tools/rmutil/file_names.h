// The command line's names checked before the command runs, for what the
// record manager cannot tell: for a folder given where a file belongs it
// returns only "not a keyed file" (30) or "the file already exists" (59);
// and backup into a folder is taken as cp takes it.
#pragma once

#include "tools/rmutil/command_line.h"

namespace rmutil {

// `line` with backup's DEST completed: a DEST that is a folder stands for
// the file of FILE's own name in it, as with cp, since a folder can never be
// the copy itself and that is what an administrator typing `rmutil backup
// addresses.dat /backup` means. Throws Failure, naming the name, for a folder
// given where a keyed file, a CSV or record input, a context or a control
// file belongs, and for backup of (or to) a keyed file on a server, which
// it cannot copy.
CommandLine WithNamesChecked(CommandLine line);

}  // namespace rmutil

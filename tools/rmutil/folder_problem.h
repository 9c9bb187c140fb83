// What the record manager's "file not found" (12) or "access denied" (46)
// means when a new file was to be made: the record manager names the file,
// though the fault is the folder's, and "file not found" reads as if the
// file itself were expected.
#pragma once

#include <string>

namespace rmutil {

// Why a new file cannot be made at `file` when the record manager returned
// `status`: "the folder F does not exist", "F is not a folder", or "the
// folder F may not be written: ... (status 46)". Empty when the folder is
// not at fault, or when `file` names a keyed file on a server.
std::string FolderProblem(const std::string& file, int status);

}  // namespace rmutil

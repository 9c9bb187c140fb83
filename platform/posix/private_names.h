// Files and folders made under names that another account can neither guess
// nor take first: the name ends in a random part drawn from the kernel, the
// entry is created exclusively in a folder held open, and nothing is ever
// opened through a symbolic link. A name that a neighbour could predict
// would let them plant a link there and have the writer follow it.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/posix/unique_fd.h"

namespace posix {

// Creates a new regular file in the folder open as `folder`, named `prefix`
// and a random part, with the permission bits `mode` as the umask allows.
// Gives the open descriptor (read and write) and the name; on failure an
// invalid descriptor, with errno telling why.
UniqueFd CreateUnpredictableFile(int folder, const std::string& prefix, mode_t mode, std::string& name);

// `prefix` and a random part, for a caller that must know a name before the
// entry is made; false when the kernel gave no random bytes (errno set).
bool UnpredictableName(const std::string& prefix, std::string& name);

// Makes the folder `name` (from UnpredictableName) in the folder open as
// `folder`, that only this account may enter (0700, whatever the umask), and
// opens it. On failure an invalid descriptor, with errno telling why (EEXIST:
// the name is taken, pick another), and nothing left behind.
UniqueFd MakePrivateFolder(int folder, const std::string& name);

// Opens the entry `name` of the folder open as `folder` when it is a folder
// (not a link to one) that belongs to this process's effective user; an
// invalid descriptor otherwise.
UniqueFd OpenOwnFolder(int folder, const std::string& name);

}  // namespace posix

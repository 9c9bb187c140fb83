// Opening a file that a name in a shared folder stands for, without letting a
// neighbour choose which file that is.
//
// A symbolic link is followed only where it cannot be another user's trap:
// when it belongs to root, to this process's effective user, or to the owner
// of the file or folder it leads to. A link of the administrator's making (a
// suite moved elsewhere) or of the station's own is followed as the system
// would; a link that another user planted leads only to that user's own
// files, so it can make this process write nothing that user could not write
// already. The rule holds for every link met on the way, in the folders of
// the name as in its last part, since a planted folder link redirects the
// name as well as a planted file link does.
//
// Only a regular file is opened: a folder, a named pipe, a device or a socket
// is refused without blocking (a pipe without a writer would hold the open)
// and without being opened at all where that can be seen beforehand (opening
// a device may act on it).
#pragma once

#include <sys/types.h>

#include <string>

namespace posix {

// What a file that is not a regular file is, in words: "a folder, not a
// regular file", "a named pipe, not a regular file", ...
std::string NotARegularFile(mode_t mode);

// Opens the existing regular file `path` with `flags` (O_RDONLY, O_WRONLY or
// O_RDWR, and O_CLOEXEC; O_CREAT is not for this), following links as above.
// On failure: -1, errno set, and `why` says it in words: the system's message
// for a failed call (errno as that call gave it), or what was refused and why
// (errno EACCES for a link refused, as the system refuses one it protects;
// EISDIR for a folder, ENXIO for a pipe, device or socket).
int OpenRegularFile(const char* path, int flags, std::string& why);

}  // namespace posix

// Replacing a file so that a reader, or a crash, sees either the old contents
// or the new ones, never a mixture.
#pragma once

#include <string>
#include <string_view>

namespace suite {

// Writes `bytes` to a new file in the directory of `path` (under a name no
// one can guess, made with no more permission than it keeps), flushes it to
// disk, renames it over `path` and flushes the directory. It has the
// permission bits (never a set-id or sticky bit), the owner and the group of
// the regular file it replaces; a file that replaces nothing may be read and
// written by whom the umask allows. The owner and the group are kept where
// the system lets this process give them away (root can; others can keep a
// group they belong to); otherwise the new file belongs to whoever writes it.
// Nothing at `path` is followed: a symbolic link there is replaced, not its
// target, so a caller that means the target resolves the path first. On
// failure `path` is left as it was, the temporary file is removed, and
// `error` receives one line naming the file.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace suite

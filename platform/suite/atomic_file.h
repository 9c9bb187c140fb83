// Replacing a file so that a reader, or a crash, sees either the old contents
// or the new ones, never a mixture.
#pragma once

#include <string>
#include <string_view>

namespace suite {

// Writes `bytes` to a new file in the directory of `path`, flushes it to disk,
// gives it the permission bits of the file it replaces, renames it over `path`
// and flushes the directory. A symbolic link at `path` is followed, so the link
// stays and its target is replaced. On failure `path` is left as it was, the
// temporary file is removed, and `error` receives one line naming the file.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace suite

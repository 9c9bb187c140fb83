// The file a copy fills (TO of the embedded store; a table on a server has no
// owner or mode here). Copied addresses must never land where another
// account can read them: in a shared folder a neighbour may have made TO
// ahead of time, as an empty keyed file of the right definition that it
// owns and that everyone may read.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/posix/removed_on_stop.h"
#include "platform/posix/unique_fd.h"

namespace rmutil {

// Takes the file at `to` for the copy: only a file of the account that runs
// rmutil (a Failure otherwise, the file untouched), made open to no more
// people than `source` (FROM's stat; none for a source on a server): its
// permission bits narrowed to FROM's, and its group bits dropped when its
// group is not FROM's and cannot be made so. Never widened. Gives the
// file's stat as taken, whose identity the copy then holds on to.
struct stat TakeCopyTarget(const std::string& to, const std::optional<struct stat>& source);

// Throws a Failure when the name `to` no longer stands for the file `taken`.
void CheckCopyTargetStill(const std::string& to, const struct stat& taken);

// A TO that the copy made, which a stop signal removes (with its journal)
// until the copy is complete.
class NewCopyTarget {
 public:
  // Registers the file now at `to`; nothing when it cannot be looked at.
  void Register(const std::string& to);
  // The copy is complete.
  void Release() noexcept { removal_.Release(); }

 private:
  posix::UniqueFd folder_;
  posix::RemovedOnStop removal_;  // let go before the folder is closed
};

}  // namespace rmutil

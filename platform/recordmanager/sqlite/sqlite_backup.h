// A consistent copy of a keyed file while stations use it (rmutil backup).
#pragma once

#include <string>

namespace rm::sqlite {

// Copies the keyed file at `from` to `to` with SQLite's online backup: every
// page as of one moment, read under a shared lock, so that no change is half
// in the copy. Stations that change the file meanwhile wait for the copy as
// for any other station (and answer 85 beyond the wait). The copy is built
// under a name of its own beside `to` and renamed over `to` only when
// complete and on disk; on failure `to` is as it was. It carries the rollback
// journal whatever `from` had.
struct BackupResult {
  int status = 0;            // a status of record_manager.h
  bool atCopy = false;       // the failure was in writing the copy, not in reading `from`
};
BackupResult BackupKeyedFile(const std::string& from, const std::string& to);

}  // namespace rm::sqlite

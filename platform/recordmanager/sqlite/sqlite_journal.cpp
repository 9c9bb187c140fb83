#include "platform/recordmanager/sqlite/sqlite_journal.h"

#include "platform/recordmanager/sqlite/sqlite_handles.h"

namespace rm::sqlite {

int ConfigureJournal(const Database& db) noexcept {
  // A load or a large import leaves a large journal behind; it goes back to
  // this size after the next commit.
  if (int rc = Execute(db, "PRAGMA synchronous = FULL; PRAGMA journal_size_limit = 1048576"); rc != SQLITE_OK)
    return rc;
  // Leaving write-ahead-log mode needs the file to itself and the right to
  // write it. When another connection holds it in that mode, or the file is
  // write-protected, it stays as it is: the checkpoint after each commit
  // stands in for the journal, and a protected file takes no change anyway.
  Execute(db, "PRAGMA journal_mode = PERSIST");
  return SQLITE_OK;
}

void FlushToDatabaseFile(const Database& db) noexcept {
  // A no-op unless the connection is in write-ahead-log mode.
  sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

}  // namespace rm::sqlite

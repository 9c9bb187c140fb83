// How SQLite's result codes read as record manager statuses.
#pragma once

namespace rm::sqlite {

// The status for a failed SQLite call (never SQLITE_OK, SQLITE_ROW or
// SQLITE_DONE). A unique-index violation is a duplicate key; a busy file a lock
// held beyond the wait; a file that is no database, or a damaged one, is no
// keyed file of ours.
int StatusFromResult(int result) noexcept;

}  // namespace rm::sqlite

// How SQLite's result codes read as record manager statuses.
#pragma once

#include <string>

namespace rm::sqlite {

// The status for a failed SQLite call (never SQLITE_OK, SQLITE_ROW or
// SQLITE_DONE). A unique-index violation is a duplicate key; a busy file a lock
// held beyond the wait; a file that is no database, or a damaged one, is no
// keyed file of ours. Notes `result` as the store's last refusal.
int StatusFromResult(int result) noexcept;

// Notes an errno of a call on a keyed file's name as the store's last
// refusal (StatusFromErrno turns it into the status).
void NoteErrno(int error) noexcept;

// The last refusal noted on this thread, as SQLite's message for the result
// code or the system's for the errno, and forgets it; empty when none was
// noted since the last take. Only a code is kept when noting, so that the
// mapping stays cheap and cannot fail; the words are made when asked for.
std::string TakeRefusal();

}  // namespace rm::sqlite

// How a keyed file's changes reach the disk. Every completed change must be in
// the database file itself, so that an administrator's plain copy of the file
// holds it, and no side file may hold anything of a completed change, so that
// a file moved or copied into place never inherits another file's changes.
//
// A rollback journal does both: the database file holds the change when the
// commit returns, and the journal then holds nothing. It also notices a file
// restored in place under an open connection (the header's change counter
// differs), where a write-ahead log's shared index would keep serving the old
// pages and write them back over the restore. (The counter can come out
// equal, so a keyed file also drops its cached pages before every write.)
//
// Of the rollback journals, PERSIST with synchronous FULL is the fastest
// whose commit survives a power failure: the change commits when the
// journal's header is zeroed and synced, and the journal file stays beside the
// database, empty of meaning (a journal whose header is zero is never played
// back), so no file is created and removed per change. DELETE needs EXTRA for
// the same (the folder synced after each deletion) and costs half as much
// again. The measurements are in the README ("The record manager's journal").
#pragma once

#include "platform/recordmanager/sqlite/sqlite_handles.h"

namespace rm::sqlite {

// Sets the connection's durability: the rollback journal, synced as above. A file
// still in write-ahead-log mode from an earlier version is brought to the
// rollback journal when no other connection holds it in that mode; until then
// FlushToDatabaseFile keeps its changes out of the log. An SQLite result code.
int ConfigureJournal(const Database& db) noexcept;

// After a commit: when the connection is in write-ahead-log mode after all (a
// file from an earlier version that others still hold, or an old copy
// restored in place), copies the log into the database file and empties it.
// Costs nothing with the rollback journal.
void FlushToDatabaseFile(const Database& db) noexcept;

}  // namespace rm::sqlite

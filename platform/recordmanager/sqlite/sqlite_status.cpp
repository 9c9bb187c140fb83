#include "platform/recordmanager/sqlite/sqlite_status.h"

#include <sqlite3.h>

#include <system_error>

#include "platform/recordmanager/record_manager.h"

namespace rm::sqlite {
namespace {

// The code behind the last refusal of this thread, and of which kind: one
// record manager serves one thread at a time.
struct NotedRefusal {
  enum Kind { kNone, kResult, kErrno } kind = kNone;
  int code = 0;
};
thread_local NotedRefusal noted;

}  // namespace

void NoteErrno(int error) noexcept { noted = {NotedRefusal::kErrno, error}; }

std::string TakeRefusal() {
  const NotedRefusal taken = noted;
  noted = {};
  switch (taken.kind) {
    case NotedRefusal::kResult: return sqlite3_errstr(taken.code);
    case NotedRefusal::kErrno: return std::generic_category().message(taken.code);
    case NotedRefusal::kNone: break;
  }
  return {};
}

int StatusFromResult(int result) noexcept {
  noted = {NotedRefusal::kResult, result};
  if (result == SQLITE_CONSTRAINT_UNIQUE || result == SQLITE_CONSTRAINT_PRIMARYKEY) return kDuplicateKey;
  switch (result & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kLocked;
    case SQLITE_FULL:
      return kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return kAccessDenied;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:  // a value longer than a keyed file's (kMostValueBytes)
      return kNotKeyedFile;
    default:
      return kIoError;
  }
}

}  // namespace rm::sqlite

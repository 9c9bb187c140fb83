#include "platform/recordmanager/sqlite/sqlite_status.h"

#include <sqlite3.h>

#include "platform/recordmanager/record_manager.h"

namespace rm::sqlite {

int StatusFromResult(int result) noexcept {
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
      return kNotKeyedFile;
    default:
      return kIoError;
  }
}

}  // namespace rm::sqlite

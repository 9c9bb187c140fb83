// Keyed files on a PostgreSQL server, named by a connection URI with a
// `file` parameter (pg_name.h): the store the module's entry point makes.
#pragma once

#include "platform/recordmanager/backend.h"

namespace rm::pg {

// A new store signing its changes with `author`, whose calls that wait tell
// `waits`; the caller owns it.
Backend* NewPgBackend(const ChangeAuthor& author, SharedWaitObserver waits);

}  // namespace rm::pg

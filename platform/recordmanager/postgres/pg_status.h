// How the server's answers read as record manager statuses.
#pragma once

#include <string_view>

namespace rm::pg {

// The status for an error with SQLSTATE `state`: kIoError for a lost
// connection or a server shutting down, kFileNotFound for no such database,
// kAccessDenied for permission denied, kDiskFull, kDuplicateKey for a unique
// violation, kLocked for a lock not granted in time or a deadlock,
// kNotKeyedFile for anything that says the tables are not a keyed file's.
int StatusFromSqlState(std::string_view state) noexcept;

// The status for a connection the server or libpq refused, from libpq's
// verbose message: that of its SQLSTATE, except that a refusal by the
// server's host rules (pg_hba.conf: this host, or a link without the
// encryption the server demands) is kIoError, as for a server that cannot be
// reached from here, not kAccessDenied: the role's rights are not in
// question. Without an SQLSTATE (no answer, a certificate refused) kIoError.
int StatusFromRefusal(std::string_view message) noexcept;

// The SQLSTATE in a verbose libpq message ("FATAL:  3D000: database ..."),
// or empty.
std::string_view SqlStateInMessage(std::string_view message) noexcept;

}  // namespace rm::pg

// What a keyed-file name on a PostgreSQL server says: a libpq connection URI
// whose path is the database, plus our own parameters: `file=NAME` naming the
// keyed file inside that database, and optionally `wait=SECONDS`, how long a
// call keeps trying while no server takes writes.
//
//   postgresql://depot-db/shipping?file=addresses
//   postgresql:///shipping?host=/run/postgresql&port=5432&file=addresses&wait=90
#pragma once

#include <string>
#include <string_view>

namespace rm::pg {

inline constexpr std::size_t kMaxFileName = 48;
// The bounds of `wait`: at least a second, at most an hour.
inline constexpr int kMinWaitSeconds = 1;
inline constexpr int kMaxWaitSeconds = 3600;

// True for a name beginning with postgresql:// or postgres://.
bool IsServerName(std::string_view name);

struct ServerName {
  std::string connection;  // the name without our parameters, handed to libpq unchanged
  std::string file;        // letters, digits and underscore, 1 to 48 of them
  int waitSeconds = 0;     // `wait`; 0 when the name does not set it
};

// Splits a server name. Answers why it names no keyed file (no `file`, a
// bad one, two of them; a bad `wait`, two of them), for people; empty when
// `out` is filled.
std::string ParseServerName(std::string_view name, ServerName& out);

// `connection` with libpq's fallback_application_name set to `program`, as
// psql sets its own: the server then shows who is connected
// (pg_stat_activity) unless the name or PGAPPNAME gives an application_name.
// A name that sets its own fallback keeps it; an empty `program` adds none.
std::string WithFallbackApplicationName(std::string connection, std::string_view program);

// The name with any password replaced by "***", for messages and logs, as
// keyed_file_tools.h says: each one libpq would find, in the URI's user part
// and among its parameters, in the keyword = value form of a connection
// string, and in a database name that is itself a connection string.
std::string NameForPeople(std::string_view name);

// `text`, a message about the name (libpq's words for a name it cannot read
// quote the password as spelt), with each password of the name, as spelt
// and as libpq reads it, replaced by "***".
std::string WithoutPasswordsOf(std::string_view name, std::string text);

}  // namespace rm::pg

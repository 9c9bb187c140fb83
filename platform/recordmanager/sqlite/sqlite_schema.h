// A keyed file's SQLite database: the tables of keyed_file_sql.h, with the
// marks of a keyed file of ours in the database header (application id and
// user version), read before any table is.
#pragma once

#include <sqlite3.h>

#include <string>

#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/keyed_file_sql.h"

namespace rm::sqlite {

// Sets up an empty keyed file in a new, empty database; an SQLite result code.
int CreateSchema(sqlite3* db, const FileDefinition& definition);

// Reads and checks the definition held in the database without writing to it;
// a record manager status (kNotKeyedFile for anything that is not a sound
// keyed file of ours).
int ReadDefinition(sqlite3* db, FileDefinition& definition);

}  // namespace rm::sqlite

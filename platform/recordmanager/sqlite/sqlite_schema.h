// A keyed file's SQLite database: the tables of keyed_file_sql.h, with the
// marks of a keyed file of ours in the database header (application id and
// user version), read before any table is.
#pragma once

#include <string>
#include <vector>

#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/schema_audit.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"

namespace rm::sqlite {

// Sets up an empty keyed file in a new, empty database; an SQLite result code.
int CreateSchema(const Database& db, const FileDefinition& definition);

// Reads and checks the definition held in the database without writing to it;
// a record manager status (kNotKeyedFile for anything that is not a sound
// keyed file of ours).
int ReadDefinition(const Database& db, FileDefinition& definition);

// Compares the database's schema with the objects of a keyed file of
// `definition` (sql::KeyedFileObjects), reading only; a record manager
// status. An object of its own is as the file makes it when SQLite holds
// the very statement that made it.
int AuditSchema(const Database& db, const FileDefinition& definition, std::vector<SchemaFinding>& findings);

// The open's one read of the schema: kOk when every table and index of the
// file's own is as the file defines it, and whether the history's table is
// there yet; kNotKeyedFile when one is not as defined, or when one of the
// file's tables has an index that is not the file's own. Such a file is not
// opened: a planted table or index definition acts on the station's own
// statements (a constraint that replaces rows on conflict deletes another
// record on an insert, with no history entry; an extra unique index refuses
// a record), and no setting of the connection turns that off.
int CheckOwnSchema(const Database& db, const FileDefinition& definition, bool& hasHistory);

}  // namespace rm::sqlite

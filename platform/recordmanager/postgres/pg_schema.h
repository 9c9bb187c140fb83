// A keyed file on a PostgreSQL server: a schema named by the keyed file,
// holding the tables of keyed_file_sql.h, the marks of a keyed file of ours
// in keyed_file's row, and the change history from the start.
#pragma once

#include <string>
#include <vector>

#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/postgres/pg_connection.h"

namespace rm::pg {

// The keyed file's schema as it appears in SQL. The name has been checked
// to letters, digits and underscore; it is quoted all the same, so that
// capitals stay capitals.
std::string Schema(const std::string& file);

// Creates the keyed file `file` in the connected database, in one
// transaction; kFileExists when the name is taken.
int CreateKeyedFileTables(Connection& connection, const std::string& file, const FileDefinition& definition);

// Of a history table: whether its entries can carry a change's token (a
// table made before tokens has no column for one), and whether this role
// may add the token's column and index (it owns the table).
struct HistoryTokens {
  bool carried = false;
  bool mayAdd = false;
};

// Whether the keyed file has its change history's table, and with
// `tokens` how it stands with them; reads the catalog only.
int HasHistoryTable(Connection& connection, const std::string& file, bool& has, HistoryTokens* tokens = nullptr);

// Makes the change history's table and indexes where they are missing (a
// keyed file made before the history) and tells whether the file has them:
// a role that may not create them still reads the file, but changes none.
// A history made before tokens gains the token's column and index where the
// role may add them; `tokens` tells whether the changes can carry one.
int EnsureHistoryTable(Connection& connection, const std::string& file, bool& has, bool& tokens);

// Reads and checks the definition without writing anything, in one round
// trip: kFileNotFound when there is no keyed file of that name, kNotKeyedFile
// for tables that are not one of ours. With `hasHistory`, also whether the file has its history
// table, and with `tokens` how it stands with them. With `prepared`, the
// session has the reads prepared (OpenReads) and runs them by name, without
// their parsing and planning.
int ReadDefinition(Connection& connection, const std::string& file, FileDefinition& definition, int& pageSize,
                   bool* hasHistory = nullptr, bool prepared = false, HistoryTokens* tokens = nullptr);

// The statements of ReadDefinition, by the name each is prepared under, with
// the types of their parameters (the file's name, as bytes).
struct OpenRead {
  const char* name;
  std::string sql;
  const char* types;
};
std::vector<OpenRead> OpenReads(const std::string& file);

}  // namespace rm::pg

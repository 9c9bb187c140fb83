// The SQL of a keyed file on the server, prepared once per connection (the
// reads at open, the changes at the first change). Each operation of a call
// is one statement, so one round trip: an insert, an update or a delete
// changes the record, the keyed file's row (count, sequence) and the history
// in the one statement, which is its own transaction. Every seek names the
// key's whole index (value and insertion sequence), so that the server seeks
// straight to the place.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/postgres/pg_connection.h"

namespace rm::pg {

// The name a seek of key `key` is prepared under.
std::string SeekName(int key, Seek how);
// The name of a page of rows read ahead: from a place on (kAfter) or back
// (kBefore), the place's own record first when it is there; or the first or
// last rows (kFirst, kLast). The seek's parameters, then how many rows.
std::string PageName(int key, Seek how);
// The name of the look for a value of key `key` without reading its record.
std::string ExistsName(int key);
inline constexpr const char* kCountName = "na_count";
inline constexpr const char* kInsertName = "na_insert";
inline constexpr const char* kUpdateName = "na_update";
inline constexpr const char* kDeleteName = "na_delete";
inline constexpr const char* kLockForBulkName = "na_bulk_lock";
inline constexpr const char* kBulkInsertName = "na_bulk_insert";
inline constexpr const char* kBulkCountName = "na_bulk_count";
// Whether the change that carried a token committed (sql::TokenCheckSql).
inline constexpr const char* kTokenCheckName = "na_token_check";

// Which of a keyed file's statements to write.
struct StatementChoice {
  bool reads = false;    // the seeks, pages, looks by key and the count
  bool changes = false;  // insert, update, delete and a load's statements
  bool tokens = false;   // each change carries the call's token; the token's check comes with them
  bool entries = true;   // each change writes its history entry; without, a benchmark sees what one costs
};

// A statement and the name it is prepared under.
struct NamedStatement {
  std::string name;
  sql::Statement statement;
};

// The statements `choice` asks for, each under its name.
std::vector<NamedStatement> KeyedFileStatements(const std::string& file, const FileDefinition& definition,
                                                const StatementChoice& choice);

// Every statement as (name, PREPARE text), for checking query plans: the
// reads with the Open's, and with `history` the changes, each with its
// history entry and token.
std::vector<std::pair<std::string, std::string>> AllStatements(const std::string& file,
                                                               const FileDefinition& definition, bool history = true);

// A streamed load (KeyedFile::BeginStreamedBulk): the records go in by one
// COPY in binary, of the columns CopyRecordsSql names, in that order: id,
// version, data, then per key k<n> and, for a duplicates key, s<n>. Their
// history entries follow in statements of LoadHistorySql, each for the ids
// in (kFromId, kToId], in the order of the ids.
std::string CopyRecordsSql(const std::string& file, const FileDefinition& definition);
sql::Statement LoadHistorySql(const std::string& file);
// Puts the load's token ($1) on its last history entry: the last of those
// after sequence $2 (the history's last at the load's start) that the load's
// own transaction wrote.
std::string MarkLoadSql(const std::string& file);
// The history's last sequence, 0 when it is empty.
std::string LastEntrySql(const std::string& file);

// Each prepared statement's parameters by its name, for binding a call's
// values in the statement's order; the changes with or without `tokens`.
std::map<std::string, std::vector<sql::Parameter>> StatementParameters(const std::string& file,
                                                                       const FileDefinition& definition, bool tokens);

// Binds `values` to `parameters` in order, as the server takes them: every
// value in binary, text as bytes.
void BindParameters(const std::vector<sql::Parameter>& parameters, const sql::Values& values, Parameters& out);

// Prepares the reads, at open, in one round trip; preparing them takes no
// lock beyond what the reads take.
int PrepareReadStatements(Connection& connection, const std::string& file, const FileDefinition& definition);

// Prepares the changes in one round trip; this needs the history table, and
// locks the tables as a change does. With `tokens` (the history has the
// token's columns) each carries the call's token, and the token's check is
// prepared with them. `again` after a failed attempt, which may have left
// some of them prepared: then every statement is made anew.
int PrepareChangeStatements(Connection& connection, const std::string& file, const FileDefinition& definition,
                            bool tokens, bool again);

}  // namespace rm::pg

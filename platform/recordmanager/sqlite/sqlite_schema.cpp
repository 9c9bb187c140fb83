#include "platform/recordmanager/sqlite/sqlite_schema.h"

#include <algorithm>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/stored_definition.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"
#include "platform/recordmanager/sqlite/sqlite_status.h"

namespace rm::sqlite {
namespace {

// Reading the definition of something that is not ours fails in many ways
// (no such table, no database at all); all of them mean "not a keyed file",
// except a lock or an I/O fault, which say nothing about the file's content.
int ReadFailure(int result) {
  const int status = StatusFromResult(result);
  return status == kIoError && (result & 0xff) == SQLITE_ERROR ? kNotKeyedFile : status;
}

int QueryInt(const Database& db, const char* sql, sqlite3_int64& value) {
  Statement stmt;
  int rc = stmt.Prepare(db, sql);
  if (rc != SQLITE_OK) return ReadFailure(rc);
  StepScope scope(stmt.get());
  rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? kNotKeyedFile : ReadFailure(rc);
  if (sqlite3_column_type(stmt.get(), 0) != SQLITE_INTEGER) return kNotKeyedFile;
  value = sqlite3_column_int64(stmt.get(), 0);
  return kOk;
}

// The text SQLite keeps of a CREATE statement: from the object's name on as
// written, after its own "CREATE TABLE " or "CREATE [UNIQUE] INDEX ", so
// without IF NOT EXISTS. Ours spell that once, followed by one blank.
std::string AsStored(std::string sql) {
  static constexpr std::string_view kIfNotExists = "IF NOT EXISTS ";
  if (const std::size_t at = sql.find(kIfNotExists); at != std::string::npos) sql.erase(at, kIfNotExists.size());
  return sql;
}

std::string Column(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

}  // namespace

int CreateSchema(const Database& db, const FileDefinition& definition) {
  const std::string script = "PRAGMA application_id = " + std::to_string(sql::kApplicationId) +
                          ";\nPRAGMA user_version = " + std::to_string(sql::kFormatVersion) + ";\nBEGIN;\n" +
                          sql::CreateKeyedFileSql(sql::kSqliteDialect, "", definition) + "COMMIT;\n";
  return Execute(db, script.c_str());
}

int ReadDefinition(const Database& db, FileDefinition& definition) {
  // A file's definition is read at every opening, in three statements rather
  // than one per value: a statement costs far more to prepare than to run.
  // The header comes first, so that a database of another program is refused
  // for what its header says before any of its tables is looked for.
  sqlite3_int64 value = 0;
  // An empty file reads as a database whose application id is 0.
  if (int st = QueryInt(db, "PRAGMA application_id", value); st != kOk) return st;
  if (value != sql::kApplicationId) return kNotKeyedFile;
  if (int st = QueryInt(db, "PRAGMA user_version", value); st != kOk) return st;
  if (value != sql::kFormatVersion) return kNotKeyedFile;

  // One row per key, each with the record length and whether the key's index
  // is there.
  StoredDefinition stored;
  Statement keys;
  const std::string query = std::string("SELECT (SELECT record_length FROM ") + sql::kHeadTable +
                            "), key_number, key_offset, key_length, duplicates, EXISTS (SELECT 1 FROM sqlite_schema "
                            "WHERE type = 'index' AND name = '" + std::string(sql::kKeyIndexPrefix) +
                            "' || key_number) FROM " + sql::kKeyTable + " ORDER BY key_number";
  int rc = keys.Prepare(db, query);
  if (rc != SQLITE_OK) return ReadFailure(rc);
  {
    StepScope scope(keys.get());
    const auto integer = [&](int column) -> std::optional<std::int64_t> {
      if (sqlite3_column_type(keys.get(), column) != SQLITE_INTEGER) return std::nullopt;
      return sqlite3_column_int64(keys.get(), column);
    };
    // One row more than a file may have is enough to refuse it.
    while (stored.keys.size() <= static_cast<std::size_t>(kMaxKeys) && (rc = sqlite3_step(keys.get())) == SQLITE_ROW) {
      stored.recordLength = integer(0);
      stored.keys.push_back({integer(1), integer(2), integer(3), integer(4)});
      if (sqlite3_column_int64(keys.get(), 5) == 1) ++stored.keyIndexes;
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return ReadFailure(rc);
  }
  FileDefinition read;
  if (int st = CheckStoredDefinition(stored, read); st != kOk) return st;
  definition = std::move(read);
  return kOk;
}

namespace {

// AuditSchema, and whether the history's table is there.
int Audit(const Database& db, const FileDefinition& definition, std::vector<SchemaFinding>& findings,
          bool& hasHistory) {
  findings.clear();
  const std::vector<sql::SchemaObject> own = sql::KeyedFileObjects(sql::kSqliteDialect, "", definition);
  std::vector<bool> seen(own.size());
  Statement stmt;
  // Read at every open: the simplest statement, as a statement costs more to
  // prepare than to run.
  int rc = stmt.Prepare(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema");
  if (rc != SQLITE_OK) return StatusFromResult(rc);
  StepScope scope(stmt.get());
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    // An index SQLite makes for a UNIQUE or PRIMARY KEY constraint has no
    // statement of its own: it belongs to its table's definition, which is
    // what is compared.
    if (sqlite3_column_type(stmt.get(), 3) == SQLITE_NULL && Column(stmt.get(), 0) == "index") continue;
    SchemaFinding found{SchemaFinding::What::kNotOwn, Column(stmt.get(), 0), Column(stmt.get(), 1),
                        Column(stmt.get(), 2)};
    const auto ours = std::find_if(own.begin(), own.end(), [&](const sql::SchemaObject& o) { return o.name == found.name; });
    if (ours != own.end()) {
      seen[static_cast<std::size_t>(ours - own.begin())] = true;
      if (found.type == ours->kind && found.table == ours->table &&
          sqlite3_column_type(stmt.get(), 3) == SQLITE_TEXT && Column(stmt.get(), 3) == AsStored(ours->sql))
        continue;
      found.what = SchemaFinding::What::kAltered;
    }
    findings.push_back(std::move(found));
  }
  if (rc != SQLITE_DONE) return StatusFromResult(rc);
  // A table made by the first change that needs it may not be there yet;
  // once it is, so are its indexes.
  const auto tableThere = [&](const std::string& table) {
    for (std::size_t i = 0; i < own.size(); ++i)
      if (own[i].name == table) return static_cast<bool>(seen[i]);
    return false;
  };
  for (std::size_t i = 0; i < own.size(); ++i)
    if (!seen[i] && (own[i].atCreate || (own[i].name != own[i].table && tableThere(own[i].table))))
      findings.push_back({SchemaFinding::What::kMissing, own[i].kind, own[i].name, own[i].table});
  hasHistory = tableThere(sql::kHistoryTable);
  return kOk;
}

}  // namespace

int AuditSchema(const Database& db, const FileDefinition& definition, std::vector<SchemaFinding>& findings) {
  bool hasHistory = false;
  return Audit(db, definition, findings, hasHistory);
}

int CheckOwnSchema(const Database& db, const FileDefinition& definition, bool& hasHistory) {
  std::vector<SchemaFinding> findings;
  if (int st = Audit(db, definition, findings, hasHistory); st != kOk) return st;
  // An index of someone else's on one of the file's tables acts on the
  // station's statements as surely: a unique one refuses records the file
  // admits, one whose expression fails fails every insert. Triggers and
  // views never run (the connection turns them off), and an index on a
  // table of someone else's touches nothing of the file's.
  const auto ownTable = [](const std::string& table) {
    for (const char* own : {sql::kHeadTable, sql::kKeyTable, sql::kRecordTable, sql::kHistoryTable})
      if (table == own) return true;
    return false;
  };
  for (const SchemaFinding& f : findings)
    if (f.what == SchemaFinding::What::kAltered || (f.what == SchemaFinding::What::kNotOwn && f.type == "index" &&
                                                   ownTable(f.table)))
      return kNotKeyedFile;
  return kOk;
}

}  // namespace rm::sqlite

#include "platform/recordmanager/sqlite/sqlite_schema.h"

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

int QueryInt(sqlite3* db, const char* sql, sqlite3_int64& value) {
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

}  // namespace

int CreateSchema(sqlite3* db, const FileDefinition& definition) {
  const std::string script = "PRAGMA application_id = " + std::to_string(sql::kApplicationId) +
                          ";\nPRAGMA user_version = " + std::to_string(sql::kFormatVersion) + ";\nBEGIN;\n" +
                          sql::CreateKeyedFileSql(sql::kSqliteDialect, "", definition) + "COMMIT;\n";
  return Execute(db, script.c_str());
}

int ReadDefinition(sqlite3* db, FileDefinition& definition) {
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
  const std::string query = "SELECT (SELECT record_length FROM keyed_file), key_number, key_offset, key_length, "
                          "duplicates, EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = '" +
                          std::string(sql::kKeyIndexPrefix) + "' || key_number) FROM keyed_file_key ORDER BY key_number";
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

}  // namespace rm::sqlite

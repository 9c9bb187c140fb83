#include "platform/recordmanager/postgres/pg_schema.h"

#include "platform/recordmanager/postgres/pg_refusal.h"
#include "platform/recordmanager/postgres/pg_schema_check.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/stored_definition.h"

namespace rm::pg {

std::string Schema(const std::string& file) { return "\"" + file + "\""; }

namespace {

std::string HistorySql(const std::string& s) {
  return sql::CreateHistoryTableSql(sql::kPostgresDialect, s + ".") + ";\n" + sql::CreateHistoryIndexSql(s + ".") +
         ";\n" + sql::CreateTokenIndexSql(s + ".") + ";\n";
}

std::string TokenSql(const std::string& s) {
  return sql::CreateTokenColumnsSql(sql::kPostgresDialect, s + ".") + ";\n" + sql::CreateTokenIndexSql(s + ".") +
         ";\n";
}

// The oid of the keyed file's table `table`, the file's name bound as $1
// (bytes); null when there is no such table. An oid, not a regclass, so that
// the comparison with a catalog's oid column is of one type (keyed_file_sql.h
// says why).
std::string TableOid(const std::string& table) {
  return "pg_catalog.to_regclass(pg_catalog.quote_ident(pg_catalog.convert_from($1::bytea, 'UTF8')) || '." + table +
         "')::oid";
}

// One row when the file of the name bound as $1 has its history table:
// whether it has the token's column (its index comes with it, in the same
// transaction), and whether this role owns the table and so may add them.
// Every Open asks this and the index check below, so they ask the catalog
// by the table's own name (to_regclass, one index lookup) rather than
// through the pg_tables and pg_indexes views, whose joins cost the server
// several times the rest of an Open.
const std::string& HasHistorySql() {
  static const std::string sql =
      std::string("SELECT (SELECT pg_catalog.count(*) FROM pg_catalog.pg_attribute WHERE attrelid = c.oid AND "
                  "attname = '") +
      sql::kTokenColumn +
      "' AND NOT attisdropped), (CASE WHEN pg_catalog.pg_has_role(c.relowner, 'USAGE') THEN 1 ELSE 0 END)::int8 "
      "FROM pg_catalog.pg_class c WHERE c.oid = " + TableOid(sql::kHistoryTable) + " AND c.relkind IN ('r', 'p')";
  return sql;
}

void ReadHistoryRow(const Result& found, bool& has, HistoryTokens* tokens) {
  has = found.Rows() == 1;
  if (tokens != nullptr) *tokens = {has && found.Int64(0, 0) > 0, has && found.Int64(0, 1) > 0};
}

}  // namespace

int HasHistoryTable(Connection& connection, const std::string& file, bool& has, HistoryTokens* tokens) {
  Parameters name;
  name.Bytes(file);
  Result found;
  if (int st = connection.Query(HasHistorySql(), name, found); st != kOk) return st;
  ReadHistoryRow(found, has, tokens);
  return kOk;
}

int EnsureHistoryTable(Connection& connection, const std::string& file, bool& has, bool& tokens) {
  HistoryTokens asRead;
  if (int st = HasHistoryTable(connection, file, has, &asRead); st != kOk) return st;
  tokens = asRead.carried;
  if (has && (tokens || !asRead.mayAdd)) return kOk;
  // Two stations may make them at once; whichever loses finds them there.
  const int made = connection.Script("BEGIN;\n" + (has ? TokenSql(Schema(file)) : HistorySql(Schema(file))) +
                                     "COMMIT;\n");
  if (made != kOk && !connection.Broken()) connection.Script("ROLLBACK");
  if (connection.Broken()) return made;
  // A history that could not gain the token (a lock held past the wait,
  // say) still takes changes, without one, until a later session adds it.
  if (int st = HasHistoryTable(connection, file, has, &asRead); st != kOk) return st;
  tokens = asRead.carried;
  return kOk;
}

int CreateKeyedFileTables(Connection& connection, const std::string& file, const FileDefinition& definition) {
  const std::string s = Schema(file);
  // Only the checked name and numbers of our own making enter the text.
  const std::string sql = "BEGIN;\nCREATE SCHEMA " + s + ";\n" +
                          sql::CreateKeyedFileSql(sql::kPostgresDialect, s + ".", definition) + "COMMIT;\n";
  const int status = connection.Script(sql);
  if (status != kOk && !connection.Broken()) connection.Script("ROLLBACK");
  return status;
}

namespace {

// Reading the definition of tables that are not ours fails in many ways
// (no such table or column, another type); all of them mean "not a keyed
// file", while a lost connection or a refused permission say nothing about
// the tables.
int ReadFailure(int status) {
  return status == kIoError || status == kAccessDenied || status == kLocked ? status : kNotKeyedFile;
}

}  // namespace

std::vector<OpenRead> OpenReads(const std::string& file) {
  const std::string s = Schema(file);
  // The name is bound, and compared as text: the keyed file is there when
  // its schema is. Read in order: what fails after a missing schema, a
  // refused schema or a missing table says nothing more.
  return {
      {"na_open_schema",
       "SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = pg_catalog.convert_from($1::bytea, 'UTF8')", "bytea"},
      // Before anything names the file's tables: a schema that holds what
      // could run in this session fails it, and the server skips the rest.
      {"na_open_gate", SchemaGateSql(file), ""},
      {"na_open_head",
       "SELECT application_id, format_version, record_length, pg_catalog.current_setting('block_size')::int8 FROM " +
           s + "." + sql::kHeadTable,
       ""},
      {"na_open_keys",
       "SELECT key_number, key_offset, key_length, (CASE WHEN duplicates THEN 1 ELSE 0 END)::int8 FROM " + s + "." +
           sql::kKeyTable + " ORDER BY key_number",
       ""},
      {"na_open_history", HasHistorySql(), "bytea"},
  };
}

int ReadDefinition(Connection& connection, const std::string& file, FileDefinition& definition, int& pageSize,
                   bool* hasHistory, bool prepared, HistoryTokens* tokens) {
  Parameters name;
  name.Bytes(file);
  const Parameters none;
  // Everything is asked at once, one round trip.
  const std::vector<OpenRead> reads = OpenReads(file);
  std::vector<Connection::Statement> asked;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    if (i + 1 == reads.size() && hasHistory == nullptr) break;
    asked.push_back({reads[i].sql, *reads[i].types != '\0' ? name : none, prepared ? reads[i].name : nullptr});
  }
  std::vector<Result> results;
  std::vector<int> statuses;
  if (int st = connection.Batch(asked, results, statuses); st != kOk) return st;
  if (statuses[0] != kOk) return statuses[0];
  if (results[0].Rows() != 1) return kFileNotFound;

  if (statuses[1] != kOk) return GateFailure(ReadFailure(statuses[1]));
  SchemaShape shape;
  if (!ReadShape(results[1], shape)) return kNotKeyedFile;

  if (statuses[2] != kOk) return ReadFailure(statuses[2]);
  const Result& head = results[2];
  if (head.Rows() != 1 || head.IsNull(0, 0) || head.Int64(0, 0) != sql::kApplicationId ||
      head.Int64(0, 1) != sql::kFormatVersion)
    return kNotKeyedFile;
  StoredDefinition stored;
  if (!head.IsNull(0, 2)) stored.recordLength = head.Int64(0, 2);

  if (statuses[3] != kOk) return ReadFailure(statuses[3]);
  const Result& keys = results[3];
  // One row more than a file may have is enough to refuse it.
  for (int row = 0; row < keys.Rows() && row <= kMaxKeys; ++row)
    stored.keys.push_back({keys.Int64(row, 0), keys.Int64(row, 1), keys.Int64(row, 2), keys.Int64(row, 3)});

  // Every key's index must be there, or a seek would scan the whole table.
  stored.keyIndexes = shape.keyIndexCount;
  FileDefinition read;
  if (int st = CheckStoredDefinition(stored, read); st != kOk) return st;
  // The record table's columns and key indexes, which the gate took for
  // any of their kind, are those of the definition.
  if (const SchemaShape expected = ExpectedShape(read);
      shape.recordColumns != expected.recordColumns || shape.keyIndexes != expected.keyIndexes) {
    NoteFailure("not a keyed file: its record table has columns (" + shape.recordColumns + ") and key indexes (" +
                shape.keyIndexes + "), where its definition makes (" + expected.recordColumns + ") and (" +
                expected.keyIndexes + ")");
    return kNotKeyedFile;
  }
  if (hasHistory != nullptr) {
    if (statuses[4] != kOk) return statuses[4];
    ReadHistoryRow(results[4], *hasHistory, tokens);
  }
  definition = std::move(read);
  pageSize = static_cast<int>(head.Int64(0, 3));
  return kOk;
}

}  // namespace rm::pg

#include "platform/recordmanager/postgres/pg_statements.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/recordmanager/postgres/pg_schema.h"

namespace rm::pg {
namespace {

constexpr std::array<const char*, 6> kSeekNames = {"first", "last", "equal", "ge", "after", "before"};

const sql::Dialect& kDialect = sql::kPostgresDialect;

bool Duplicates(const FileDefinition& definition, int key) {
  return definition.keys[static_cast<std::size_t>(key)].duplicates;
}

struct Named {
  std::string name;
  sql::Statement statement;
};

// An entry of the change history for the rows of `from` (which has k0 and
// data): its operation, the record before and after, and the author. The
// time is the server's, the one clock every station shares.
std::string HistoryInsert(sql::StatementWriter& w, const std::string& s, const char* operation,
                          const std::string& before, const std::string& after, const std::string& from) {
  const std::string login = w.Place(sql::Value::kLogin), host = w.Place(sql::Value::kHost),
                    program = w.Place(sql::Value::kProgram);
  return "INSERT INTO " + s + "." + sql::kHistoryTable + " (" + sql::HistoryEntryColumns() + ") SELECT " +
         sql::KeyColumn(0) + ", extract(epoch from now())::int8, '" + operation + "', " + login + ", " + host + ", " +
         program + ", " + before + ", " + after + " FROM " + from;
}

std::vector<Named> Statements(const std::string& file, const FileDefinition& definition, bool reads, bool writes) {
  using sql::Value;
  const std::string s = Schema(file);
  const std::string table = s + ".record";
  const std::string head = s + ".keyed_file";
  const int keys = static_cast<int>(definition.keys.size());
  std::vector<Named> all;
  for (int n = 0; n < keys && reads; ++n) {
    for (int h = 0; h < 6; ++h)
      all.push_back({SeekName(n, static_cast<Seek>(h)), sql::SeekStatement(kDialect, table, definition, n, static_cast<Seek>(h))});
    for (Seek how : {Seek::kFirst, Seek::kLast, Seek::kAfter, Seek::kBefore})
      all.push_back({PageName(n, how), sql::SeekStatement(kDialect, table, definition, n, how, sql::Shape::kPage)});
    all.push_back({ExistsName(n), sql::ExistsStatement(kDialect, table, n)});
  }
  if (reads) all.push_back({kCountName, {"SELECT record_count FROM " + head, {}}});
  // Preparing a change locks its tables as the change would (PostgreSQL
  // takes the locks at parse time), so the changes are prepared only for a
  // station's first change: a station that only reads then passes a lock
  // that plain reads pass.
  if (!writes) return all;
  const std::string columns = sql::InsertColumns(definition);
  const std::string none = kDialect.nullBytes;

  // Insert: the new sequence is the id and the insertion sequence of every
  // duplicates key. The record, the count and the history entry in one
  // statement: one round trip and one transaction, all or nothing.
  {
    sql::StatementWriter w(kDialect);
    std::string values = "last_sequence, 1, " + w.Place(Value::kData);
    for (int n = 0; n < keys; ++n) {
      values += ", " + w.Place(Value::kKeyOf, n);
      if (Duplicates(definition, n)) values += ", last_sequence";
    }
    std::string text = "WITH c AS (UPDATE " + head +
                       " SET record_count = record_count + 1, last_sequence = last_sequence + 1 RETURNING "
                       "last_sequence), r AS (INSERT INTO " +
                       table + " (" + columns + ") SELECT " + values + " FROM c RETURNING id, " + sql::KeyColumn(0) +
                       ", data), h AS (" + HistoryInsert(w, s, "insert", none, "data", "r") + ") SELECT id FROM r";
    all.push_back({kInsertName, w.Done(std::move(text))});
  }

  // Bulk insert inside the load's transaction, the id (and sequence) given.
  {
    sql::StatementWriter w(kDialect);
    const std::string id = w.Place(Value::kId);
    std::string values = id + ", 1, " + w.Place(Value::kData);
    for (int n = 0; n < keys; ++n) {
      values += ", " + w.Place(Value::kKeyOf, n);
      if (Duplicates(definition, n)) values += ", " + id;
    }
    std::string text = "WITH r AS (INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ") RETURNING " +
                       sql::KeyColumn(0) + ", data) " + HistoryInsert(w, s, "insert", none, "data", "r");
    all.push_back({kBulkInsertName, w.Done(std::move(text))});
  }
  all.push_back({kLockForBulkName, {"SELECT last_sequence FROM " + head + kDialect.lockForUpdate, {}}});
  {
    sql::StatementWriter w(kDialect);
    std::string text = "UPDATE " + head + " SET record_count = record_count + " + w.Place(Value::kCount);
    text += ", last_sequence = " + w.Place(Value::kLastSequence);
    all.push_back({kBulkCountName, w.Done(std::move(text))});
  }

  // Update, when id and version are still those read. A duplicates key
  // whose value changes takes a new sequence, joining the end of its new
  // group, as an insert would.
  {
    sql::StatementWriter w(kDialect);
    std::string set = "version = version + 1, data = " + w.Place(Value::kData);
    for (int n = 0; n < keys; ++n) set += ", " + sql::KeyColumn(n) + " = " + w.Place(Value::kKeyOf, n);
    std::string where = "id = " + w.Place(Value::kId);
    where += " AND version = " + w.Place(Value::kVersion);
    std::string takes;
    std::string returning = "version";
    for (int n = 0; n < keys; ++n) {
      if (!Duplicates(definition, n)) continue;
      const std::string flag = w.Place(Value::kTakesSequence, n);
      set += ", " + sql::OrderColumn(n) + " = CASE WHEN " + flag + " THEN (SELECT last_sequence FROM q) ELSE " +
             sql::OrderColumn(n) + " END";
      takes += (takes.empty() ? "" : " OR ") + flag;
      returning += ", " + sql::OrderColumn(n);
    }
    const std::string with = takes.empty() ? "WITH " : "WITH q AS (UPDATE " + head +
                                                           " SET last_sequence = last_sequence + 1 WHERE " + takes +
                                                           " RETURNING last_sequence), ";
    const std::string before = w.Place(Value::kDataAsRead);
    std::string text = with + "u AS (UPDATE " + table + " SET " + set + " WHERE " + where + " RETURNING " + returning +
                       ", " + sql::KeyColumn(0) + ", data), h AS (" + HistoryInsert(w, s, "update", before, "data", "u") +
                       ") SELECT " + returning + " FROM u";
    all.push_back({kUpdateName, w.Done(std::move(text))});
  }

  // Delete: the record as read, and the count with it; no row back when
  // the record is no longer what was read.
  {
    sql::StatementWriter w(kDialect);
    std::string text = "WITH d AS (DELETE FROM " + table + " WHERE id = " + w.Place(Value::kId);
    text += " AND version = " + w.Place(Value::kVersion);
    text += " RETURNING id, " + sql::KeyColumn(0) + ", data), h AS (" + HistoryInsert(w, s, "delete", "data", none, "d") +
            ") UPDATE " + head +
                       " SET record_count = record_count - 1 WHERE EXISTS (SELECT 1 FROM d) RETURNING record_count";
    all.push_back({kDeleteName, w.Done(std::move(text))});
  }
  return all;
}

}  // namespace

std::string SeekName(int key, Seek how) {
  return "na_seek" + std::to_string(key) + "_" + kSeekNames[static_cast<std::size_t>(how)];
}
std::string PageName(int key, Seek how) {
  return "na_page" + std::to_string(key) + "_" + kSeekNames[static_cast<std::size_t>(how)];
}
std::string ExistsName(int key) { return "na_exists" + std::to_string(key); }

namespace {

std::pair<std::string, std::string> PrepareSql(const std::string& name, const std::string& types,
                                               const std::string& text) {
  return {name, "PREPARE " + name + (types.empty() ? "" : " (" + types + ")") + " AS " + text};
}

std::vector<std::pair<std::string, std::string>> Prepares(const std::string& file, const FileDefinition& definition,
                                                          bool reads, bool writes) {
  std::vector<std::pair<std::string, std::string>> all;
  for (const Named& st : Statements(file, definition, reads, writes))
    all.push_back(PrepareSql(st.name, st.statement.Types(kDialect), st.statement.text));
  // With the reads, the Open's reads of the file's definition: the session's
  // later Opens of the file run them by name, unparsed and unplanned.
  if (reads)
    for (const OpenRead& read : OpenReads(file)) all.push_back(PrepareSql(read.name, read.types, read.sql));
  return all;
}

int Prepare(Connection& connection, const std::vector<std::pair<std::string, std::string>>& statements,
            const std::string& before = "") {
  std::string script = before;
  for (const auto& [name, sql] : statements) script += sql + ";\n";
  return connection.Script(script);
}

}  // namespace

std::string CopyRecordsSql(const std::string& file, const FileDefinition& definition) {
  return "COPY " + Schema(file) + ".record (" + sql::InsertColumns(definition) + ") FROM STDIN (FORMAT binary)";
}

sql::Statement LoadHistorySql(const std::string& file) {
  const std::string s = Schema(file);
  sql::StatementWriter w(kDialect);
  std::string text = HistoryInsert(w, s, "insert", kDialect.nullBytes, "data", s + ".record");
  text += " WHERE id > " + w.Place(sql::Value::kFromId);
  text += " AND id <= " + w.Place(sql::Value::kToId) + " ORDER BY id";
  return w.Done(std::move(text));
}

std::map<std::string, std::vector<sql::Parameter>> StatementParameters(const std::string& file,
                                                                       const FileDefinition& definition) {
  std::map<std::string, std::vector<sql::Parameter>> all;
  for (Named& st : Statements(file, definition, true, true)) all[st.name] = std::move(st.statement.parameters);
  return all;
}

std::vector<std::pair<std::string, std::string>> AllStatements(const std::string& file,
                                                               const FileDefinition& definition, bool history) {
  return Prepares(file, definition, true, history);
}

int PrepareReadStatements(Connection& connection, const std::string& file, const FileDefinition& definition) {
  return Prepare(connection, Prepares(file, definition, true, false));
}

int PrepareChangeStatements(Connection& connection, const std::string& file, const FileDefinition& definition,
                            bool again) {
  // A prepared statement outlives the failure of the script that made it,
  // so a second attempt starts from none at all.
  if (again) return Prepare(connection, Prepares(file, definition, true, true), "DEALLOCATE ALL;\n");
  return Prepare(connection, Prepares(file, definition, false, true));
}

}  // namespace rm::pg

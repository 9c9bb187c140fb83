#include "platform/recordmanager/postgres/pg_statements.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/recordmanager/postgres/pg_schema.h"

namespace rm::pg {
namespace {

constexpr std::array<const char*, 6> kSeekNames = {"first", "last", "equal", "ge", "after", "before"};

const sql::Dialect& kDialect = sql::kPostgresDialect;

struct Named {
  std::string name;
  sql::Statement statement;
};

std::vector<Named> Statements(const std::string& file, const FileDefinition& definition, bool reads, bool writes,
                              bool tokens) {
  using sql::Value;
  const std::string s = Schema(file);
  const std::string table = s + ".record";
  const int keys = static_cast<int>(definition.keys.size());
  std::vector<Named> all;
  for (int n = 0; n < keys && reads; ++n) {
    for (int h = 0; h < 6; ++h)
      all.push_back({SeekName(n, static_cast<Seek>(h)), sql::SeekStatement(kDialect, table, definition, n, static_cast<Seek>(h))});
    for (Seek how : {Seek::kFirst, Seek::kLast, Seek::kAfter, Seek::kBefore})
      all.push_back({PageName(n, how), sql::SeekStatement(kDialect, table, definition, n, how, sql::Shape::kPage)});
    all.push_back({ExistsName(n), sql::ExistsStatement(kDialect, table, n)});
  }
  if (reads) all.push_back({kCountName, {sql::CountSql(s + "."), {}}});
  // Preparing a change locks its tables as the change would (PostgreSQL
  // takes the locks at parse time), so the changes are prepared only for a
  // station's first change: a station that only reads then passes a lock
  // that plain reads pass.
  if (!writes) return all;
  const std::string p = s + ".";
  const std::string none = kDialect.nullBytes;
  const std::string k0 = sql::KeyColumn(0);
  // With tokens, a change's entry carries the call's token and the sequence
  // the change took, by which the change is found when its answer is lost.
  const auto token = [&](const std::string& sequence) -> const std::string* {
    return tokens ? &sequence : nullptr;
  };
  const std::string noSequence = "NULL::int8";
  const std::string insertedId = "id";

  // Each change is the description's statements joined by WITH into one:
  // the record, the keyed file's row (count, sequence) and the history
  // entry in one round trip and one transaction, all or nothing.

  // Insert: the new sequence is the id and the insertion sequence of every
  // duplicates key.
  {
    sql::StatementWriter w(kDialect);
    std::string text = "WITH c AS (" + sql::CountInsertSql(p) + "), r AS (" +
                       sql::RecordInsertSql(w, p, definition, "last_sequence", "c") + " RETURNING id, " + k0 +
                       ", data), h AS (" + sql::HistoryInsertSql(w, kDialect, p, ChangeKind::kInsert, k0, none, "data", "r", token(insertedId)) +
                       ") SELECT id FROM r";
    all.push_back({kInsertName, w.Done(std::move(text))});
  }

  // Bulk insert inside the load's transaction, the id (and sequence) given.
  {
    sql::StatementWriter w(kDialect);
    const std::string id = w.Place(Value::kId);
    std::string text = "WITH r AS (" + sql::RecordInsertSql(w, p, definition, id) + " RETURNING " + k0 + ", data) " +
                       sql::HistoryInsertSql(w, kDialect, p, ChangeKind::kInsert, k0, none, "data", "r");
    all.push_back({kBulkInsertName, w.Done(std::move(text))});
  }
  all.push_back({kLockForBulkName, {sql::LastSequenceSql(kDialect, p, true), {}}});
  {
    sql::StatementWriter w(kDialect);
    std::string text = sql::CountBulkSql(w, p);
    all.push_back({kBulkCountName, w.Done(std::move(text))});
  }

  // Update, when the record is still as read. A duplicates key whose value
  // changes takes a new sequence, joining the end of its new group, as an
  // insert would.
  {
    sql::StatementWriter w(kDialect);
    std::string takes;
    std::string returning = "version";
    const std::string update = sql::RecordUpdateSql(w, p, definition, [&](int n) {
      const std::string flag = w.Place(Value::kTakesSequence, n);
      takes += (takes.empty() ? "" : " OR ") + flag;
      returning += ", " + sql::OrderColumn(n);
      return "CASE WHEN " + flag + " THEN (SELECT last_sequence FROM q) ELSE " + sql::OrderColumn(n) + " END";
    });
    const std::string with = takes.empty() ? "WITH " : "WITH q AS (" + sql::TakeSequenceSql(p, takes) + "), ";
    const std::string before = w.Place(Value::kDataAsRead);
    // q's row is there only when some key took a sequence.
    const std::string taken = takes.empty() ? noSequence : "(SELECT last_sequence FROM q)";
    std::string text = with + "u AS (" + update + " RETURNING " + returning + ", " + k0 + ", data), h AS (" +
                       sql::HistoryInsertSql(w, kDialect, p, ChangeKind::kUpdate, k0, before, "data", "u", token(taken)) +
                       ") SELECT " + returning + " FROM u";
    all.push_back({kUpdateName, w.Done(std::move(text))});
  }

  // Delete, when the record is still as read, and the count with it; no row
  // back when it is not.
  {
    sql::StatementWriter w(kDialect);
    std::string text = "WITH d AS (" + sql::RecordDeleteSql(w, p) + " RETURNING id, " + k0 + ", data), h AS (" +
                       sql::HistoryInsertSql(w, kDialect, p, ChangeKind::kDelete, k0, "data", none, "d", token(noSequence)) +
                       ") " +
                       sql::CountDeleteSql(p, "EXISTS (SELECT 1 FROM d)") + " RETURNING record_count";
    all.push_back({kDeleteName, w.Done(std::move(text))});
  }
  if (tokens) {
    sql::StatementWriter w(kDialect);
    std::string text = sql::TokenCheckSql(w, p);
    all.push_back({kTokenCheckName, w.Done(std::move(text))});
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
                                                          bool reads, bool writes, bool tokens) {
  std::vector<std::pair<std::string, std::string>> all;
  for (const Named& st : Statements(file, definition, reads, writes, tokens))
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
  std::string text = sql::HistoryInsertSql(w, kDialect, s + ".", ChangeKind::kInsert, sql::KeyColumn(0), kDialect.nullBytes,
                                           "data", s + ".record");
  text += " WHERE id > " + w.Place(sql::Value::kFromId);
  text += " AND id <= " + w.Place(sql::Value::kToId) + " ORDER BY id";
  return w.Done(std::move(text));
}

std::map<std::string, std::vector<sql::Parameter>> StatementParameters(const std::string& file,
                                                                       const FileDefinition& definition, bool tokens) {
  std::map<std::string, std::vector<sql::Parameter>> all;
  for (Named& st : Statements(file, definition, true, true, tokens)) all[st.name] = std::move(st.statement.parameters);
  return all;
}

std::vector<std::pair<std::string, std::string>> AllStatements(const std::string& file,
                                                               const FileDefinition& definition, bool history) {
  return Prepares(file, definition, true, history, history);
}

int PrepareReadStatements(Connection& connection, const std::string& file, const FileDefinition& definition) {
  return Prepare(connection, Prepares(file, definition, true, false, false));
}

int PrepareChangeStatements(Connection& connection, const std::string& file, const FileDefinition& definition,
                            bool tokens, bool again) {
  // A prepared statement outlives the failure of the script that made it,
  // so a second attempt starts from none at all.
  if (again) return Prepare(connection, Prepares(file, definition, true, true, tokens), "DEALLOCATE ALL;\n");
  return Prepare(connection, Prepares(file, definition, false, true, tokens));
}

}  // namespace rm::pg

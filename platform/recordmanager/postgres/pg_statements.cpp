#include "platform/recordmanager/postgres/pg_statements.h"

#include <array>
#include <map>

#include "platform/recordmanager/postgres/pg_schema.h"

namespace rm::pg {
namespace {

constexpr std::array<const char*, 6> kSeekNames = {"first", "last", "equal", "ge", "after", "before"};

const sql::Dialect& kDialect = sql::kPostgresDialect;

// Writes the statements of one keyed file. Each change is the description's
// statements joined by WITH into one: the record, the keyed file's row
// (count, sequence) and the history entry in one round trip and one
// transaction, all or nothing.
class StatementBuilder {
 public:
  StatementBuilder(const std::string& file, const FileDefinition& definition, const StatementChoice& choice)
      : p_(Schema(file) + "."), definition_(definition), choice_(choice) {}

  std::vector<NamedStatement> Build() {
    if (choice_.reads) AddReads();
    // Preparing a change locks its tables as the change would (PostgreSQL
    // takes the locks at parse time), so the changes are prepared only for
    // a station's first change: a station that only reads then passes a
    // lock that plain reads pass.
    if (choice_.changes) AddChanges();
    return std::move(all_);
  }

 private:
  void Add(std::string name, sql::Statement statement) { all_.push_back({std::move(name), std::move(statement)}); }

  void AddReads() {
    const std::string table = p_ + sql::kRecordTable;
    for (int n = 0; n < static_cast<int>(definition_.keys.size()); ++n) {
      for (int h = 0; h < 6; ++h) {
        const Seek how = static_cast<Seek>(h);
        Add(SeekName(n, how), sql::SeekStatement(kDialect, table, definition_, n, how));
      }
      for (Seek how : {Seek::kFirst, Seek::kLast, Seek::kAfter, Seek::kBefore})
        Add(PageName(n, how), sql::SeekStatement(kDialect, table, definition_, n, how, sql::Shape::kPage));
      Add(ExistsName(n), sql::ExistsStatement(kDialect, table, n));
    }
    Add(kCountName, {sql::CountSql(p_), {}});
  }

  void AddChanges() {
    Add(kInsertName, Insert());
    Add(kBulkInsertName, BulkInsert());
    Add(kLockForBulkName, {sql::LastSequenceSql(kDialect, p_, true), {}});
    sql::StatementWriter count(kDialect);
    std::string text = sql::CountBulkSql(count, p_);
    Add(kBulkCountName, count.Done(std::move(text)));
    Add(kUpdateName, Update());
    Add(kDeleteName, Delete());
    if (choice_.tokens) {
      sql::StatementWriter w(kDialect);
      std::string check = sql::TokenCheckSql(w, p_);
      Add(kTokenCheckName, w.Done(std::move(check)));
    }
  }

  // The change's history entry over the rows of `from`, as a further WITH
  // query, or nothing without entries. With tokens it carries the call's
  // token and `sequence`, the sequence the change took, by which the change
  // is found when its answer is lost.
  std::string Entry(sql::StatementWriter& w, ChangeKind kind, const std::string& before, const std::string& after,
                    const std::string& from, const std::string& sequence) const {
    if (!choice_.entries) return "";
    const std::string* token = choice_.tokens ? &sequence : nullptr;
    return ", h AS (" + sql::HistoryInsertSql(w, kDialect, p_, kind, k0_, before, after, from, token) + ")";
  }

  // The new sequence is the id and the insertion sequence of every
  // duplicates key.
  sql::Statement Insert() const {
    sql::StatementWriter w(kDialect);
    std::string text = "WITH c AS (" + sql::CountInsertSql(p_) + "), r AS (";
    text += sql::RecordInsertSql(w, p_, definition_, "last_sequence", "c") + " RETURNING id, " + k0_ + ", data)";
    text += Entry(w, ChangeKind::kInsert, none_, "data", "r", "id") + " SELECT id FROM r";
    return w.Done(std::move(text));
  }

  // Inside a load's transaction, the id (and sequence) given.
  sql::Statement BulkInsert() const {
    sql::StatementWriter w(kDialect);
    const std::string id = w.Place(sql::Value::kId);
    std::string record = sql::RecordInsertSql(w, p_, definition_, id);
    if (!choice_.entries) return w.Done(std::move(record));
    std::string text = "WITH r AS (" + record + " RETURNING " + k0_ + ", data) ";
    text += sql::HistoryInsertSql(w, kDialect, p_, ChangeKind::kInsert, k0_, none_, "data", "r");
    return w.Done(std::move(text));
  }

  // When the record is still as read. A duplicates key whose value changes
  // takes a new sequence, joining the end of its new group, as an insert
  // would; q's row is there only when some key takes one.
  sql::Statement Update() const {
    sql::StatementWriter w(kDialect);
    std::string takes;
    std::string returning = "version";
    const std::string update = sql::RecordUpdateSql(w, p_, definition_, [&](int n) {
      const std::string flag = w.Place(sql::Value::kTakesSequence, n);
      takes += (takes.empty() ? "" : " OR ") + flag;
      returning += ", " + sql::OrderColumn(n);
      return "CASE WHEN " + flag + " THEN (SELECT last_sequence FROM q) ELSE " + sql::OrderColumn(n) + " END";
    });
    const std::string before = w.Place(sql::Value::kDataAsRead);
    const std::string taken = takes.empty() ? kNoSequence : "(SELECT last_sequence FROM q)";
    std::string text = takes.empty() ? "WITH " : "WITH q AS (" + sql::TakeSequenceSql(p_, takes) + "), ";
    text += "u AS (" + update + " RETURNING " + returning + ", " + k0_ + ", data)";
    text += Entry(w, ChangeKind::kUpdate, before, "data", "u", taken) + " SELECT " + returning + " FROM u";
    return w.Done(std::move(text));
  }

  // When the record is still as read, and the count with it; no row back
  // when it is not.
  sql::Statement Delete() const {
    sql::StatementWriter w(kDialect);
    std::string text = "WITH d AS (" + sql::RecordDeleteSql(w, p_) + " RETURNING id, " + k0_ + ", data)";
    text += Entry(w, ChangeKind::kDelete, "data", none_, "d", kNoSequence) + " ";
    text += sql::CountDeleteSql(p_, "EXISTS (SELECT 1 FROM d)") + " RETURNING record_count";
    return w.Done(std::move(text));
  }

  static constexpr const char* kNoSequence = "NULL::int8";
  const std::string p_;  // before every table's name
  const FileDefinition& definition_;
  const StatementChoice choice_;
  const std::string k0_ = sql::KeyColumn(0);
  const std::string none_ = kDialect.nullBytes;
  std::vector<NamedStatement> all_;
};

}  // namespace

std::vector<NamedStatement> KeyedFileStatements(const std::string& file, const FileDefinition& definition,
                                                const StatementChoice& choice) {
  return StatementBuilder(file, definition, choice).Build();
}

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
                                                          const StatementChoice& choice) {
  std::vector<std::pair<std::string, std::string>> all;
  for (const NamedStatement& st : KeyedFileStatements(file, definition, choice))
    all.push_back(PrepareSql(st.name, st.statement.Types(kDialect), st.statement.text));
  // With the reads, the Open's reads of the file's definition: the session's
  // later Opens of the file run them by name, unparsed and unplanned.
  if (choice.reads)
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
  return "COPY " + Schema(file) + "." + sql::kRecordTable + " (" + sql::InsertColumns(definition) +
         ") FROM STDIN (FORMAT binary)";
}

sql::Statement LoadHistorySql(const std::string& file) {
  return sql::LoadHistoryStatement(kDialect, Schema(file) + ".");
}

std::map<std::string, std::vector<sql::Parameter>> StatementParameters(const std::string& file,
                                                                       const FileDefinition& definition, bool tokens) {
  std::map<std::string, std::vector<sql::Parameter>> all;
  for (NamedStatement& st : KeyedFileStatements(file, definition, {.reads = true, .changes = true, .tokens = tokens}))
    all[st.name] = std::move(st.statement.parameters);
  return all;
}

namespace {

struct AppendTo {
  Parameters& parameters;
  void Bytes(int, std::string_view bytes) { parameters.Bytes(bytes); }
  void Text(int, std::string_view text) { parameters.Bytes(text); }
  void Int64(int, std::int64_t value) { parameters.Int64(value); }
  void Flag(int, bool value) { parameters.Bool(value); }
};

}  // namespace

void BindParameters(const std::vector<sql::Parameter>& parameters, const sql::Values& values, Parameters& out) {
  AppendTo sink{out};
  sql::BindValues(parameters, values, sink);
}

// The load's token on its last history entry: the entries the load wrote
// are those after the history's last one at its start that this
// transaction wrote.
std::string MarkLoadSql(const std::string& file) {
  const std::string history = Schema(file) + "." + sql::kHistoryTable;
  return "UPDATE " + history + " SET " + sql::kTokenColumn +
         " = $1 WHERE sequence = (SELECT pg_catalog.max(sequence) FROM " + history +
         " WHERE sequence > $2 AND xmin = pg_catalog.pg_current_xact_id()::xid)";
}

std::string LastEntrySql(const std::string& file) {
  return "SELECT COALESCE(pg_catalog.max(sequence), 0) FROM " + Schema(file) + "." + sql::kHistoryTable;
}

std::vector<std::pair<std::string, std::string>> AllStatements(const std::string& file,
                                                               const FileDefinition& definition, bool history) {
  return Prepares(file, definition, {.reads = true, .changes = history, .tokens = history});
}

int PrepareReadStatements(Connection& connection, const std::string& file, const FileDefinition& definition) {
  return Prepare(connection, Prepares(file, definition, {.reads = true}));
}

int PrepareChangeStatements(Connection& connection, const std::string& file, const FileDefinition& definition,
                            bool tokens, bool again) {
  // A prepared statement outlives the failure of the script that made it,
  // so a second attempt starts from none at all.
  if (again)
    return Prepare(connection, Prepares(file, definition, {.reads = true, .changes = true, .tokens = tokens}),
                   "DEALLOCATE ALL;\n");
  return Prepare(connection, Prepares(file, definition, {.changes = true, .tokens = tokens}));
}

}  // namespace rm::pg

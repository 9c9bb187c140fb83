/*
 * Builds, from one description, the SQL text of a keyed file's tables and the statements that read
 * and change it, spelled for either of two dialects. The column lists feed both the CREATE TABLE
 * text and the column names of reads and inserts, so their order must match the positional VALUES
 * written elsewhere. Statement builders write through a StatementWriter, which numbers each
 * distinct (value, key) pair in the order of its first Place call; Done returns the text together
 * with that parameter list, which BindValues later fills by name. The change fragments share the
 * caller's writer, so a value named in two fragments keeps one placeholder. DeliverInserted and
 * DeliverUpdated rebuild in memory the record those statements stored, so they must follow the
 * same version and sequence rules as the SQL.
 */
#include "platform/recordmanager/keyed_file_sql.h"

#include <algorithm>

namespace rm::sql {

// With marksInHead off, the head table has three columns and its row three values. With
// historyAtCreate and changeTokens off, the history table and index are made by the first change
// that needs them, and there are no token columns or token index.
const Dialect kSqliteDialect = {
    .placeholder = '?',
    .integer = "INTEGER",
    .bytes = "BLOB",
    .text = "TEXT",
    .flag = "INTEGER",
    .yes = "1",
    .no = "0",
    .sequence = "INTEGER PRIMARY KEY",
    .nullBytes = "NULL",
    .marksInHead = false,  // the database header's application id and user version
    .lockForUpdate = "",   // a write transaction locks the whole file
    .now = "CAST(strftime('%s', 'now') AS INTEGER)",  // the station's clock
    .historyAtCreate = false,
    .changeTokens = false,
    .boundsReads = false,  // kMostValueBytes of sqlite_handles.h
    .builtin = "",
};

// Other roles may create functions and operators in schemas a session could
// search, and one that fits a call's arguments better than the built-in would
// run with the session's rights. The session searches pg_catalog alone
// (pg_connection.cpp), and the statements stay safe on any path that
// searches pg_catalog first, as the default does: tables are named with the
// file's schema (`prefix`), the catalog's and every function with
// pg_catalog. Operators stay bare, each used on types that an operator of
// pg_catalog takes exactly (a column beside a parameter or literal of its
// type, int8 + int4, name = text), which pg_catalog, searched first, keeps;
// where none takes the two types as they are (a catalog's oid beside a
// regclass), one side is cast first.
const Dialect kPostgresDialect = {
    .placeholder = '$',
    .integer = "int8",
    .bytes = "bytea",
    .text = "text",
    .flag = "boolean",
    .yes = "true",
    .no = "false",
    .sequence = "int8 GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
    .nullBytes = "NULL::bytea",
    .marksInHead = true,
    .lockForUpdate = " FOR UPDATE",
    .now = "extract(epoch from pg_catalog.now())::int8",  // the server's, the one clock every station shares
    .historyAtCreate = true,
    .changeTokens = true,
    .boundsReads = true,
    .builtin = "pg_catalog.",
};

// Every enumerator returns from the switch. The trailing return only covers a value outside the
// enumeration, such as one made by a cast, and spells it as an integer.
const char* Dialect::Spell(Type type) const {
  switch (type) {
    case Type::kInteger: return integer;
    case Type::kBytes: return bytes;
    case Type::kText: return text;
    case Type::kFlag: return flag;
    case Type::kSequence: return sequence;
  }
  return integer;
}

// Key 2 gives "k2" here, "s2" below and "record_key2" for its index.
std::string KeyColumn(int key) { return "k" + std::to_string(key); }
std::string OrderColumn(int key) { return "s" + std::to_string(key); }
std::string KeyIndex(int key) { return std::string(kKeyIndexPrefix) + std::to_string(key); }

// The order is positional: CreateKeyedFileSql inserts the head row with VALUES and no column list.
// That row has 5 values with marks and 3 without.
std::vector<Column> HeadColumns(const Dialect& dialect) {
  std::vector<Column> columns;
  if (dialect.marksInHead) columns = {{"application_id", Type::kInteger}, {"format_version", Type::kInteger}};
  columns.insert(columns.end(), {{"record_length", Type::kInteger},
                                 {"record_count", Type::kInteger},
                                 {"last_sequence", Type::kInteger}});
  return columns;
}

// key_number is the primary key, so CreateTable writes PRIMARY KEY for it in place of NOT NULL.
std::vector<Column> KeyRowColumns() {
  return {{"key_number", Type::kInteger, false, true},
          {"key_offset", Type::kInteger},
          {"key_length", Type::kInteger},
          {"duplicates", Type::kFlag}};
}

// Keys {unique, duplicates} give id, version, data, k0, k1, s1. InsertColumns takes its names from
// this list, so RecordInsertSql's values must follow the same order.
std::vector<Column> RecordTableColumns(const FileDefinition& definition) {
  std::vector<Column> columns = {{"id", Type::kInteger, false, true}, {"version", Type::kInteger}, {"data", Type::kBytes}};
  for (std::size_t i = 0; i < definition.keys.size(); ++i) {
    const int n = static_cast<int>(i);
    columns.push_back({KeyColumn(n), Type::kBytes});
    if (definition.keys[i].duplicates) columns.push_back({OrderColumn(n), Type::kInteger});
  }
  return columns;
}

// sequence is neither notNull nor primaryKey, so CreateTable adds nothing after it, and the
// dialect's sequence spelling carries the key clause itself. before and after stay nullable for an
// insert's missing before and a delete's missing after.
std::vector<Column> HistoryColumns() {
  return {{"sequence", Type::kSequence, false}, {"key0", Type::kBytes},     {"at", Type::kInteger},
          {"operation", Type::kText},           {"login", Type::kText},     {"host", Type::kText},
          {"program", Type::kText},             {"before", Type::kBytes, false}, {"after", Type::kBytes, false}};
}

std::vector<Column> TokenColumns() {
  return {{kTokenColumn, Type::kBytes, false}, {kTokenSequenceColumn, Type::kInteger, false}};
}

std::string ColumnNames(const std::vector<Column>& columns) {
  std::string names;
  for (const Column& c : columns) names += (names.empty() ? "" : ", ") + c.name;
  return names;
}

// The result's column positions are the ones kIdColumn, kVersionColumn and kDataColumn name, with
// the s<n> columns following in key order. With boundsReads and a recordLength of 100, data is
// read as substr(data, 1, 101): a 101-byte result shows the stored value is longer than a record.
std::string RecordColumns(const Dialect& dialect, const FileDefinition& definition) {
  std::string columns = "id, version, ";
  columns += dialect.boundsReads
                 ? std::string(dialect.builtin) + "substr(data, 1, " + std::to_string(definition.recordLength + 1) + ")"
                 : "data";
  for (std::size_t i = 0; i < definition.keys.size(); ++i)
    if (definition.keys[i].duplicates) columns += ", " + OrderColumn(static_cast<int>(i));
  return columns;
}

// key must be a valid index into definition.keys. The direction applies to both columns: a
// duplicates key 1 read descending gives "k1 DESC, s1 DESC".
std::string OrderBy(const FileDefinition& definition, int key, bool descending) {
  const char* direction = descending ? " DESC" : "";
  std::string order = KeyColumn(key) + direction;
  if (definition.keys[static_cast<std::size_t>(key)].duplicates) order += ", " + OrderColumn(key) + direction;
  return order;
}

namespace {

// When a column is both primaryKey and notNull, primaryKey wins. ifNotExists is used for the
// history table, which a file may already hold.
std::string CreateTable(const Dialect& dialect, const std::string& table, const std::vector<Column>& columns,
                        bool ifNotExists = false) {
  std::string text;
  for (const Column& c : columns) {
    text += (text.empty() ? "" : ", ") + c.name + " " + dialect.Spell(c.type);
    if (c.primaryKey) text += " PRIMARY KEY";
    else if (c.notNull) text += " NOT NULL";
  }
  return std::string("CREATE TABLE ") + (ifNotExists ? "IF NOT EXISTS " : "") + table + " (" + text + ")";
}

}  // namespace

// A key without duplicates gets a unique index, so two records cannot share its value. A
// duplicates key's index also covers s<n>, so equal values come back in sequence order.
std::string CreateKeyIndexSql(const std::string& prefix, const FileDefinition& definition, int key) {
  if (definition.keys[static_cast<std::size_t>(key)].duplicates)
    return "CREATE INDEX " + KeyIndex(key) + " ON " + prefix + kRecordTable + " (" + KeyColumn(key) + ", " +
           OrderColumn(key) + ")";
  return "CREATE UNIQUE INDEX " + KeyIndex(key) + " ON " + prefix + kRecordTable + " (" + KeyColumn(key) + ")";
}

// The token columns are added at the end, after HistoryColumns, which keeps the order that
// TokenColumns and HistoryInsertSql assume.
std::string CreateHistoryTableSql(const Dialect& dialect, const std::string& prefix) {
  std::vector<Column> columns = HistoryColumns();
  if (dialect.changeTokens) {
    const std::vector<Column> token = TokenColumns();
    columns.insert(columns.end(), token.begin(), token.end());
  }
  return CreateTable(dialect, prefix + kHistoryTable, columns, true);
}

// Both token columns are added by one ALTER TABLE, each as its own comma-joined ADD COLUMN IF NOT
// EXISTS clause, so running it on a table that already has them changes nothing.
std::string CreateTokenColumnsSql(const Dialect& dialect, const std::string& prefix) {
  std::string add;
  for (const Column& c : TokenColumns())
    add += std::string(add.empty() ? "" : ", ") + "ADD COLUMN IF NOT EXISTS " + c.name + " " + dialect.Spell(c.type);
  return "ALTER TABLE " + prefix + kHistoryTable + " " + add;
}

std::string CreateTokenIndexSql(const std::string& prefix) {
  // Entries without a token (NULL) are not equal to each other: any number
  // of them may stand beside the tokens.
  return std::string("CREATE UNIQUE INDEX IF NOT EXISTS ") + kTokenIndex + " ON " + prefix + kHistoryTable + " (" +
         kTokenColumn + ")";
}

// The index follows HistoryBatchStatement's one-key query, which filters on key0 and reads in
// sequence order.
std::string CreateHistoryIndexSql(const std::string& prefix) {
  return std::string("CREATE INDEX IF NOT EXISTS ") + kHistoryIndex + " ON " + prefix + kHistoryTable +
         " (key0, sequence)";
}

// The head, key and record tables and every key index are always marked atCreate. The history
// objects follow historyAtCreate, and the token index is only listed where changeTokens is set.
// Two keys on SQLite give seven objects, the last two not made at create.
std::vector<SchemaObject> KeyedFileObjects(const Dialect& dialect, const std::string& prefix,
                                           const FileDefinition& definition) {
  std::vector<SchemaObject> objects = {
      {"table", kHeadTable, kHeadTable, CreateTable(dialect, prefix + kHeadTable, HeadColumns(dialect)), true},
      {"table", kKeyTable, kKeyTable, CreateTable(dialect, prefix + kKeyTable, KeyRowColumns()), true},
      {"table", kRecordTable, kRecordTable,
       CreateTable(dialect, prefix + kRecordTable, RecordTableColumns(definition)), true}};
  for (std::size_t i = 0; i < definition.keys.size(); ++i) {
    const int n = static_cast<int>(i);
    objects.push_back({"index", KeyIndex(n), kRecordTable, CreateKeyIndexSql(prefix, definition, n), true});
  }
  const bool history = dialect.historyAtCreate;
  objects.push_back({"table", kHistoryTable, kHistoryTable, CreateHistoryTableSql(dialect, prefix), history});
  objects.push_back({"index", kHistoryIndex, kHistoryTable, CreateHistoryIndexSql(prefix), history});
  if (dialect.changeTokens)
    objects.push_back({"index", kTokenIndex, kHistoryTable, CreateTokenIndexSql(prefix), history});
  return objects;
}

// record_count and last_sequence start at 0. Key rows are numbered from 0, the same numbers
// KeyColumn and KeyIndex use. On PostgreSQL, a recordLength of 80 gives a head row of the two
// marks followed by 80, 0, 0.
std::string CreateKeyedFileSql(const Dialect& dialect, const std::string& prefix, const FileDefinition& definition) {
  std::string sql;
  for (const SchemaObject& object : KeyedFileObjects(dialect, prefix, definition))
    if (object.atCreate) sql += object.sql + ";\n";
  sql += "INSERT INTO " + prefix + kHeadTable + " VALUES (" +
         (dialect.marksInHead ? std::to_string(kApplicationId) + ", " + std::to_string(kFormatVersion) + ", " : "") +
         std::to_string(definition.recordLength) + ", 0, 0);\n";
  for (std::size_t i = 0; i < definition.keys.size(); ++i) {
    const KeyDefinition& k = definition.keys[i];
    sql += "INSERT INTO " + prefix + kKeyTable + " VALUES (" + std::to_string(i) + ", " + std::to_string(k.offset) +
           ", " + std::to_string(k.length) + ", " + (k.duplicates ? dialect.yes : dialect.no) + ");\n";
  }
  return sql;
}

// The default branch covers every remaining value, all of them integers (kOrder, kRows, kId,
// kOrderOf, the history and load bounds). It must agree with the sink call BindValues makes for
// each value, for example Flag for kTakesSequence.
Type TypeOf(Value value) {
  switch (value) {
    case Value::kKeyValue:
    case Value::kData:
    case Value::kDataAsRead:
    case Value::kKeyOf:
    case Value::kHistoryKey:
    case Value::kToken: return Type::kBytes;
    case Value::kTakesSequence: return Type::kFlag;
    case Value::kLogin:
    case Value::kHost:
    case Value::kProgram: return Type::kText;
    default: return Type::kInteger;
  }
}

// Parameters (kKeyValue, kRows) on PostgreSQL give "bytea, int8", in placeholder order.
std::string Statement::Types(const Dialect& dialect) const {
  std::string types;
  for (const Parameter& p : parameters) types += (types.empty() ? "" : ", ") + std::string(dialect.Spell(TypeOf(p.value)));
  return types;
}

// The search is linear over the parameters placed so far. On PostgreSQL, placing kKeyValue, then
// kOrder, then kKeyValue again gives "$1", "$2", "$1". The number is the parameter's position plus
// one; SQLite writes it as "?1".
std::string StatementWriter::Place(Value value, int key) {
  const Parameter p{value, key};
  auto it = std::find(parameters_.begin(), parameters_.end(), p);
  if (it == parameters_.end()) it = parameters_.insert(parameters_.end(), p);
  return dialect_.placeholder + std::to_string(it - parameters_.begin() + 1);
}

Statement SeekStatement(const Dialect& dialect, const std::string& table, const FileDefinition& definition, int key,
                        Seek how, Shape shape) {
  StatementWriter w(dialect);
  const bool duplicates = definition.keys[static_cast<std::size_t>(key)].duplicates;
  // The place to move from: a duplicates key names its whole index (value
  // and sequence), so that the store seeks straight to it and never walks
  // over earlier equal values.
  const auto place = [&](const char* comparison) {
    // A key without duplicates has unique values, so the value alone marks the place.
    if (!duplicates) return KeyColumn(key) + " " + comparison + " " + w.Place(Value::kKeyValue);
    // kKeyValue is placed in a statement of its own, so it takes the lower number before kOrder.
    const std::string value = w.Place(Value::kKeyValue);
    return "(" + KeyColumn(key) + ", " + OrderColumn(key) + ") " + comparison + " (" + value + ", " +
           w.Place(Value::kOrder) + ")";
  };
  // A page bounds the place inclusively, so each page begins with the place itself while that
  // record remains. A walk or single read uses the strict comparison and skips it.
  const bool page = shape == Shape::kPage;
  std::string where;
  bool descending = false;
  switch (how) {
    case Seek::kFirst: break;
    // No WHERE clause: reading in descending order puts the last record first.
    case Seek::kLast: descending = true; break;
    // On a duplicates key this compares the value only, and the ordering by s<n> puts the earliest
    // insertion first.
    case Seek::kEqual: where = KeyColumn(key) + " = " + w.Place(Value::kKeyValue); break;
    case Seek::kGreaterOrEqual: where = KeyColumn(key) + " >= " + w.Place(Value::kKeyValue); break;
    case Seek::kAfter: where = place(page ? ">=" : ">"); break;
    case Seek::kBefore: where = place(page ? "<=" : "<"); descending = true; break;
  }
  std::string text = "SELECT " + RecordColumns(dialect, definition) + " FROM " + table +
                     (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + OrderBy(definition, key, descending);
  // A walk gets no LIMIT and reads on to the end of the key.
  if (shape == Shape::kOne) text += " LIMIT 1";
  // kRows is placed last, so its number follows every number the WHERE clause placed.
  if (page) text += " LIMIT " + w.Place(Value::kRows);
  return w.Done(std::move(text));
}

Statement ExistsStatement(const Dialect& dialect, const std::string& table, int key) {
  StatementWriter w(dialect);
  std::string text = "SELECT 1 FROM " + table + " WHERE " + KeyColumn(key) + " = " + w.Place(Value::kKeyValue) + " LIMIT 1";
  return w.Done(std::move(text));
}

std::string InsertColumns(const FileDefinition& definition) { return ColumnNames(RecordTableColumns(definition)); }

// The sequence is dropped from the list because the store hands it out.
std::string HistoryEntryColumns() {
  std::vector<Column> columns = HistoryColumns();
  columns.erase(columns.begin());  // the sequence is the store's
  return ColumnNames(columns);
}

Statement HistoryBatchStatement(const Dialect& dialect, const std::string& prefix, bool oneKey, int recordLength) {
  StatementWriter w(dialect);
  // substr counts characters of a text and bytes of bytes. A store that
  // bounds each value on its connection reads the whole value, which the
  // entry cuts as it would the first of it.
  const auto first = [&](const char* column, std::size_t most) {
    // Without boundsReads the column is read whole, and the store bounds it on its connection.
    if (!dialect.boundsReads) return std::string(column);
    return std::string(dialect.builtin) + "substr(" + column + ", 1, " + std::to_string(most + 1) + ")";
  };
  const auto record = static_cast<std::size_t>(recordLength);
  // "operation" is therefore read as substr(operation, 1, 7) where reads are bounded.
  constexpr std::size_t kLongestOperation = 6;  // "insert", "update", "delete"
  std::string text = "SELECT sequence, at, " + first("operation", kLongestOperation) + ", " + first("login", kHistoryTextBytes) + ", " +
                     first("host", kHistoryTextBytes) + ", " + first("program", kHistoryTextBytes) + ", " +
                     first("before", record) + ", " + first("after", record) + " FROM " + prefix + kHistoryTable +
                     " WHERE ";
  // With oneKey, kHistoryKey takes number 1 and the later numbers shift up by one. Callers bind by
  // the parameter list, not by position.
  if (oneKey) text += "key0 = " + w.Place(Value::kHistoryKey) + " AND ";
  text += "sequence > " + w.Place(Value::kAfterSequence);
  text += " AND at >= " + w.Place(Value::kSince);
  // The results come in sequence order, limited to kRows, so the last sequence seen can be passed
  // back as kAfterSequence to read the next batch.
  text += " ORDER BY sequence LIMIT " + w.Place(Value::kRows);
  return w.Done(std::move(text));
}

Statement PruneHistoryStatement(const Dialect& dialect, const std::string& prefix) {
  StatementWriter w(dialect);
  // Entries stamped exactly at kTime are kept.
  std::string text = "DELETE FROM " + prefix + kHistoryTable + " WHERE at < " + w.Place(Value::kTime);
  return w.Done(std::move(text));
}

namespace {

// The rows an insert takes: `values` over each row of `from`, or, without
// one, those values as one row.
std::string RowSource(const std::string& values, const std::string& from) {
  // With values "1, 2" and no source this gives "VALUES (1, 2)". With source "t" it gives "SELECT
  // 1, 2 FROM t", one row per row of t.
  return from.empty() ? "VALUES (" + values + ")" : "SELECT " + values + " FROM " + from;
}

}  // namespace

std::string RecordInsertSql(StatementWriter& w, const std::string& prefix, const FileDefinition& definition,
                            const std::string& id, const std::string& from) {
  // `id` is an expression and is written out again for each duplicates key. On PostgreSQL, with id
  // "$1" and one duplicates key, the values are "$1, 1, $2, $3, $1", where $3 is key 0's value
  // from the new bytes.
  std::string values = id + ", 1, " + w.Place(Value::kData);
  for (std::size_t i = 0; i < definition.keys.size(); ++i) {
    values += ", " + w.Place(Value::kKeyOf, static_cast<int>(i));
    if (definition.keys[i].duplicates) values += ", " + id;
  }
  return "INSERT INTO " + prefix + kRecordTable + " (" + InsertColumns(definition) + ") " + RowSource(values, from);
}

namespace {

// The record as read: its id, version and bytes.
std::string AsRead(StatementWriter& w) {
  // The bytes are compared along with id and version. If any of the three has moved on, the
  // statement matches no row.
  std::string where = "id = " + w.Place(Value::kId);
  where += " AND version = " + w.Place(Value::kVersion);
  where += " AND data = " + w.Place(Value::kDataAsRead);
  return where;
}

}  // namespace

// The SET clause is built before AsRead, so kData and the kKeyOf values take lower numbers than
// id, version and the bytes as read. `order` is only called for duplicates keys and may place
// values of its own in between.
std::string RecordUpdateSql(StatementWriter& w, const std::string& prefix, const FileDefinition& definition,
                            const std::function<std::string(int key)>& order) {
  const int keys = static_cast<int>(definition.keys.size());
  std::string set = "version = version + 1, data = " + w.Place(Value::kData);
  for (int n = 0; n < keys; ++n) set += ", " + KeyColumn(n) + " = " + w.Place(Value::kKeyOf, n);
  for (int n = 0; n < keys; ++n)
    if (definition.keys[static_cast<std::size_t>(n)].duplicates) set += ", " + OrderColumn(n) + " = " + order(n);
  // If another change has moved the row on since it was read, the update touches no row.
  return "UPDATE " + prefix + kRecordTable + " SET " + set + " WHERE " + AsRead(w);
}

std::string RecordDeleteSql(StatementWriter& w, const std::string& prefix) {
  return "DELETE FROM " + prefix + kRecordTable + " WHERE " + AsRead(w);
}

std::string CountInsertSql(const std::string& prefix) {
  // One statement adds the record and takes its id. The head table holds one row, so RETURNING
  // gives a single value, and that value is the new record's id.
  return "UPDATE " + prefix + kHeadTable +
         " SET record_count = record_count + 1, last_sequence = last_sequence + 1 RETURNING last_sequence";
}

std::string TakeSequenceSql(const std::string& prefix, const std::string& when) {
  // When `when` is false, no row changes and RETURNING gives no row, so no sequence is taken.
  return "UPDATE " + prefix + kHeadTable + " SET last_sequence = last_sequence + 1" +
         (when.empty() ? "" : " WHERE " + when) + " RETURNING last_sequence";
}

std::string CountDeleteSql(const std::string& prefix, const std::string& when) {
  return "UPDATE " + prefix + kHeadTable + " SET record_count = record_count - 1" +
         (when.empty() ? "" : " WHERE " + when);
}

std::string CountBulkSql(StatementWriter& w, const std::string& prefix) {
  // last_sequence is set outright, not incremented, to the load's last id. kCount is placed before
  // kLastSequence.
  std::string text = "UPDATE " + prefix + kHeadTable + " SET record_count = record_count + " + w.Place(Value::kCount);
  text += ", last_sequence = " + w.Place(Value::kLastSequence);
  return text;
}

std::string CountSql(const std::string& prefix) { return "SELECT record_count FROM " + prefix + kHeadTable; }

std::string LastSequenceSql(const Dialect& dialect, const std::string& prefix, bool hold) {
  // On PostgreSQL, hold appends FOR UPDATE, which locks the head row until the transaction ends.
  // SQLite's empty clause leaves the text unchanged, since its write transaction already locks the
  // file.
  return "SELECT last_sequence FROM " + prefix + kHeadTable + (hold ? dialect.lockForUpdate : "");
}

std::string HistoryInsertSql(StatementWriter& w, const Dialect& dialect, const std::string& prefix, ChangeKind kind,
                             const std::string& key0, const std::string& before, const std::string& after,
                             const std::string& from, const std::string* tokenSequence) {
  std::string columns = HistoryEntryColumns();
  // The values follow HistoryEntryColumns: key0, at, operation, login, host, program, before,
  // after. The time comes from the store's own clock expression, and the operation is written as a
  // quoted literal.
  std::string values = key0 + ", " + dialect.now + ", '" + std::string(ChangeKindName(kind)) + "', ";
  values += w.Place(Value::kLogin) + ", ";
  values += w.Place(Value::kHost) + ", ";
  values += w.Place(Value::kProgram);
  values += ", " + before + ", " + after;
  // Without tokenSequence, the token columns stay out of the insert, so a store that keeps no
  // token never names them.
  if (tokenSequence != nullptr) {
    columns += ", " + ColumnNames(TokenColumns());
    values += ", " + w.Place(Value::kToken);
    values += ", " + *tokenSequence;
  }
  return "INSERT INTO " + prefix + kHistoryTable + " (" + columns + ") " + RowSource(values, from);
}

Statement LoadHistoryStatement(const Dialect& dialect, const std::string& prefix) {
  StatementWriter w(dialect);
  // Each record row gives one entry, filed under its k0, with NULL bytes as before and its data as
  // after. login, host and program are placed first, then the id bounds.
  std::string text = HistoryInsertSql(w, dialect, prefix, ChangeKind::kInsert, KeyColumn(0), dialect.nullBytes, "data",
                                      prefix + kRecordTable);
  // The condition is appended after RowSource's "FROM <prefix>record". ORDER BY id makes the
  // entries take their history sequences in record-id order.
  text += " WHERE id > " + w.Place(Value::kFromId);
  text += " AND id <= " + w.Place(Value::kToId) + " ORDER BY id";
  return w.Done(std::move(text));
}

std::string TokenCheckSql(StatementWriter& w, const std::string& prefix) {
  // Setting the token to itself writes the entry again without changing it. RETURNING gives
  // token_sequence, which is NULL for a change that took no sequence.
  return "UPDATE " + prefix + kHistoryTable + " SET " + kTokenColumn + " = " + kTokenColumn + " WHERE " +
         kTokenColumn + " = " + w.Place(Value::kToken) + " RETURNING " + kTokenSequenceColumn;
}

// This follows RecordInsertSql: version 1, and the id as the order of each duplicates key. A key
// without duplicates has no s<n> column and gets 0.
void DeliverInserted(const FileDefinition& definition, std::int64_t id, std::string_view data, StoredRecord& out) {
  out.id = id;
  out.version = 1;
  out.data.assign(data);
  out.order.resize(definition.keys.size());
  for (std::size_t i = 0; i < definition.keys.size(); ++i) out.order[i] = definition.keys[i].duplicates ? id : 0;
}

// Only duplicates keys can take a sequence, and only when their bytes differ between the record as
// read and the new bytes. A key whose value stays the same keeps its place among equal values.
std::vector<bool> TakesSequence(const FileDefinition& definition, std::string_view asRead, std::string_view data) {
  std::vector<bool> takes(definition.keys.size());
  for (std::size_t i = 0; i < takes.size(); ++i) {
    const int key = static_cast<int>(i);
    takes[i] = definition.keys[i].duplicates && KeyValue(definition, key, asRead) != KeyValue(definition, key, data);
  }
  return takes;
}

// This follows RecordUpdateSql's version + 1. `takes` and asRead.order must each hold one entry
// per key; a duplicates key that takes no new sequence keeps the order it was read with.
void DeliverUpdated(const FileDefinition& definition, const StoredRecord& asRead, std::string_view data,
                    const std::vector<bool>& takes, std::int64_t sequence, StoredRecord& out) {
  out.id = asRead.id;
  out.version = asRead.version + 1;
  out.data.assign(data);
  out.order.resize(definition.keys.size());
  for (std::size_t i = 0; i < definition.keys.size(); ++i)
    out.order[i] = takes[i] ? sequence : definition.keys[i].duplicates ? asRead.order[i] : 0;
}

}  // namespace rm::sql

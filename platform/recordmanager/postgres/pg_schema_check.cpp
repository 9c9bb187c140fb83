#include "platform/recordmanager/postgres/pg_schema_check.h"

#include <algorithm>

#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/postgres/pg_refusal.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

// The built-in types' oids, fixed in every server.
const char* TypeOid(sql::Type type) {
  switch (type) {
    case sql::Type::kInteger:
    case sql::Type::kSequence: return "20";
    case sql::Type::kBytes: return "17";
    case sql::Type::kText: return "25";
    case sql::Type::kFlag: return "16";
  }
  return "0";
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The columns of the file's own tables as CREATE TABLE makes them: (table,
// column, type's oid, NOT NULL, identity). A key's columns depend on the
// definition, read only after the gate: the gate takes any k<n> and s<n> of
// the record table's own types, and the Open compares them with the
// definition (SchemaShape).
std::string OwnColumns() {
  std::string rows;
  const auto add = [&](const char* table, const std::vector<sql::Column>& columns) {
    for (const sql::Column& c : columns) {
      const bool notNull = c.notNull || c.primaryKey || c.type == sql::Type::kSequence;
      rows += std::string(rows.empty() ? "" : ", ") + "(" + Quoted(table) + ", " + Quoted(c.name) + ", " +
              TypeOid(c.type) + "::oid, " + (notNull ? "true" : "false") + ", " +
              (c.type == sql::Type::kSequence ? "'a'" : "''") + ")";
    }
  };
  add(sql::kHeadTable, sql::HeadColumns(sql::kPostgresDialect));
  add(sql::kKeyTable, sql::KeyRowColumns());
  add(sql::kRecordTable, sql::RecordTableColumns(FileDefinition{}));
  std::vector<sql::Column> history = sql::HistoryColumns();
  for (const sql::Column& c : sql::TokenColumns()) history.push_back(c);
  add(sql::kHistoryTable, history);
  return rows;
}

// The file's own indexes that do not depend on its keys: (name, table,
// columns, unique). A table's primary key is named by PostgreSQL.
std::string OwnIndexes() {
  const auto row = [](const std::string& name, const char* table, const std::string& columns, bool unique) {
    return "(" + Quoted(name) + ", " + Quoted(table) + ", " + Quoted(columns) + ", " + (unique ? "true" : "false") +
           ")";
  };
  return row(std::string(sql::kKeyTable) + "_pkey", sql::kKeyTable, "key_number", true) + ", " +
         row(std::string(sql::kRecordTable) + "_pkey", sql::kRecordTable, "id", true) + ", " +
         row(std::string(sql::kHistoryTable) + "_pkey", sql::kHistoryTable, "sequence", true) + ", " +
         row(sql::kHistoryIndex, sql::kHistoryTable, "key0,sequence", false) + ", " +
         row(sql::kTokenIndex, sql::kHistoryTable, sql::kTokenColumn, true);
}

std::string Replaced(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The findings as WITH's last table, `found`. Every relation of the schema
// is the file's own only as the file makes it; whatever else is attached to
// the own tables, or lives in the schema, is someone else's. What: 0 not
// own, 1 altered, 2 missing, 3 owned by another role than the schema's.
const std::string& FindingsWith() {
  static const std::string sql = Replaced(Replaced(Replaced(Replaced(R"(WITH
s AS (SELECT oid AS nsp, nspowner FROM pg_catalog.pg_namespace WHERE nspname = pg_catalog.convert_from($1::bytea, 'UTF8')),
rel AS (SELECT c.oid, c.relname, c.relname::text AS name, c.relkind, c.relowner, c.relam, s.nspowner,
    c.relrowsecurity OR c.relforcerowsecurity AS secured,
    CASE c.relkind WHEN 'r' THEN 'table' WHEN 'i' THEN 'index' WHEN 'S' THEN 'sequence' WHEN 'v' THEN 'view'
      WHEN 'm' THEN 'materialized view' WHEN 'f' THEN 'foreign table' WHEN 'p' THEN 'partitioned table'
      WHEN 'I' THEN 'partitioned index' WHEN 'c' THEN 'type' ELSE 'relation' END AS kind
  FROM pg_catalog.pg_class c JOIN s ON c.relnamespace = s.nsp),
own_table(name) AS (VALUES ('%HEAD%'), ('%KEYS%'), ('%RECORD%'), ('%HISTORY%')),
tab AS (SELECT r.oid, r.name FROM rel r WHERE r.relkind = 'r' AND r.name IN (SELECT name FROM own_table)),
own_column(tbl, name, typ, not_null, ident) AS (VALUES %COLUMNS%),
col AS (SELECT t.name AS tbl, a.attname::text AS name, a.attnum, a.atttypid, a.attnotnull, a.attidentity::text AS ident,
    a.atthasdef, a.attgenerated::text AS generated, a.attcollation,
    COALESCE(o.typ, CASE WHEN t.name = '%RECORD%' AND a.attname ~ '^k[0-9]+$' THEN 17::oid
      WHEN t.name = '%RECORD%' AND a.attname ~ '^s[0-9]+$' THEN 20::oid END) AS want_typ,
    COALESCE(o.not_null, true) AS want_notnull, COALESCE(o.ident, '') AS want_ident
  FROM tab t JOIN pg_catalog.pg_attribute a ON a.attrelid = t.oid
    LEFT JOIN own_column o ON o.tbl = t.name AND o.name = a.attname::text
  WHERE a.attnum > 0 AND NOT a.attisdropped),
own_index(name, tbl, cols, uniq) AS (VALUES %INDEXES%),
idx AS (SELECT r.oid, r.relname, r.name, COALESCE(t.name, '') AS tbl, i.indisunique AS uniq,
    (SELECT pg_catalog.string_agg(a.attname::text, ',' ORDER BY k.n)
       FROM pg_catalog.unnest(i.indkey::int2[]) WITH ORDINALITY k(att, n)
       LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.att) AS cols,
    (i.indexprs IS NULL AND i.indpred IS NULL AND r.relam = 403::oid AND NOT i.indisexclusion
      AND NOT i.indnullsnotdistinct AND i.indimmediate AND 0 <> ALL (i.indkey::int2[])
      AND NOT EXISTS (SELECT FROM pg_catalog.unnest(i.indclass::oid[]) k(c) JOIN pg_catalog.pg_opclass o ON o.oid = k.c
                      WHERE NOT o.opcdefault OR o.opcnamespace <> 11::oid)
      AND 0 = ALL (i.indoption::int2[]) AND 0::oid = ALL (i.indcollation::oid[])) AS plain
  FROM rel r JOIN pg_catalog.pg_index i ON i.indexrelid = r.oid LEFT JOIN tab t ON t.oid = i.indrelid),
key_index AS (SELECT x.* FROM idx x WHERE x.plain AND x.tbl = '%RECORD%' AND x.name ~ '^%PREFIX%[0-9]+$'
  AND x.cols = 'k' || pg_catalog.substr(x.name, %SUFFIX%) || CASE WHEN x.uniq THEN '' ELSE ',s' || pg_catalog.substr(x.name, %SUFFIX%) END),
own AS (SELECT oid FROM tab
  UNION ALL SELECT r.oid FROM rel r WHERE r.relkind = 'S' AND r.name = '%HISTORY%_sequence_seq'
  UNION ALL SELECT x.oid FROM idx x JOIN own_index o ON o.name = x.name AND o.tbl = x.tbl AND o.cols = x.cols AND o.uniq = x.uniq
    WHERE x.plain
  UNION ALL SELECT oid FROM key_index),
found(what, type, name, tbl) AS (
  SELECT CASE WHEN r.name IN (SELECT name FROM own_table UNION ALL SELECT name FROM own_index)
      OR r.name ~ '^%PREFIX%[0-9]+$' OR r.name = '%HISTORY%_sequence_seq' THEN 1 ELSE 0 END,
    r.kind, r.name, COALESCE((SELECT b.relname::text FROM pg_catalog.pg_index x
      JOIN pg_catalog.pg_class b ON b.oid = x.indrelid WHERE x.indexrelid = r.oid), r.name)
  FROM rel r WHERE r.oid NOT IN (SELECT oid FROM own)
  UNION ALL SELECT 3, r.kind, r.name, r.name FROM rel r WHERE r.relowner <> r.nspowner
  UNION ALL SELECT 1, 'row security', r.name, r.name FROM rel r JOIN tab t ON t.oid = r.oid WHERE r.secured
  UNION ALL SELECT 0, 'trigger', g.tgname::text, t.name FROM tab t JOIN pg_catalog.pg_trigger g ON g.tgrelid = t.oid
  UNION ALL SELECT 0, 'rule', w.rulename::text, t.name FROM tab t JOIN pg_catalog.pg_rewrite w ON w.ev_class = t.oid
  UNION ALL SELECT 0, 'policy', p.polname::text, t.name FROM tab t JOIN pg_catalog.pg_policy p ON p.polrelid = t.oid
  UNION ALL SELECT 0, 'table', h.inhrelid::pg_catalog.regclass::text, t.name
    FROM tab t JOIN pg_catalog.pg_inherits h ON h.inhparent = t.oid
  UNION ALL SELECT 0, 'parent table', h.inhparent::pg_catalog.regclass::text, t.name
    FROM tab t JOIN pg_catalog.pg_inherits h ON h.inhrelid = t.oid
  UNION ALL SELECT 0, 'statistics', x.stxname::text, COALESCE(t.name, x.stxname::text)
    FROM pg_catalog.pg_statistic_ext x LEFT JOIN tab t ON t.oid = x.stxrelid
    WHERE x.stxnamespace IN (SELECT nsp FROM s) OR t.oid IS NOT NULL
  UNION ALL SELECT 0, 'constraint', k.conname::text, t.name FROM tab t JOIN pg_catalog.pg_constraint k ON k.conrelid = t.oid
    WHERE NOT (k.contype = 'p' AND k.conname::text = t.name || '_pkey')
  UNION ALL SELECT CASE WHEN c.want_typ IS NULL THEN 0 ELSE 1 END, 'column', c.name, c.tbl FROM col c
    WHERE c.want_typ IS NULL OR c.atttypid <> c.want_typ OR c.attnotnull <> c.want_notnull OR c.ident <> c.want_ident
      OR c.atthasdef OR c.generated <> '' OR c.attcollation <> (SELECT y.typcollation FROM pg_catalog.pg_type y WHERE y.oid = c.atttypid)
  UNION ALL SELECT 2, 'column', o.name, o.tbl FROM own_column o JOIN tab t ON t.name = o.tbl
    WHERE o.name NOT IN ('%TOKEN%', '%TOKEN%_sequence') AND o.name NOT IN (SELECT c.name FROM col c WHERE c.tbl = o.tbl)
  UNION ALL SELECT 2, 'table', o.name, o.name FROM own_table o, s
    WHERE o.name <> '%HISTORY%' AND o.name NOT IN (SELECT name FROM rel)
  UNION ALL SELECT 2, 'index', o.name, o.tbl FROM own_index o JOIN tab t ON t.name = o.tbl
    WHERE o.name <> '%TOKEN_INDEX%' AND o.name NOT IN (SELECT name FROM rel)
  UNION ALL SELECT 0, 'function', p.proname::text, p.proname::text FROM pg_catalog.pg_proc p JOIN s ON p.pronamespace = s.nsp
  UNION ALL SELECT 0, CASE y.typtype WHEN 'd' THEN 'domain' ELSE 'type' END, y.typname::text, y.typname::text
    FROM pg_catalog.pg_type y JOIN s ON y.typnamespace = s.nsp
    WHERE y.typrelid NOT IN (SELECT oid FROM rel)
      AND y.typelem NOT IN (SELECT z.oid FROM pg_catalog.pg_type z JOIN s ON z.typnamespace = s.nsp)
  UNION ALL SELECT 0, 'operator', o.oprname::text, o.oprname::text FROM pg_catalog.pg_operator o JOIN s ON o.oprnamespace = s.nsp
  UNION ALL SELECT 0, 'collation', o.collname::text, o.collname::text FROM pg_catalog.pg_collation o JOIN s ON o.collnamespace = s.nsp
  UNION ALL SELECT 0, 'conversion', o.conname::text, o.conname::text FROM pg_catalog.pg_conversion o JOIN s ON o.connamespace = s.nsp
  UNION ALL SELECT 0, 'operator class', o.opcname::text, o.opcname::text FROM pg_catalog.pg_opclass o JOIN s ON o.opcnamespace = s.nsp
  UNION ALL SELECT 0, 'operator family', o.opfname::text, o.opfname::text FROM pg_catalog.pg_opfamily o JOIN s ON o.opfnamespace = s.nsp
  UNION ALL SELECT 0, 'text search configuration', o.cfgname::text, o.cfgname::text FROM pg_catalog.pg_ts_config o JOIN s ON o.cfgnamespace = s.nsp
  UNION ALL SELECT 0, 'text search dictionary', o.dictname::text, o.dictname::text FROM pg_catalog.pg_ts_dict o JOIN s ON o.dictnamespace = s.nsp
  UNION ALL SELECT 0, 'text search parser', o.prsname::text, o.prsname::text FROM pg_catalog.pg_ts_parser o JOIN s ON o.prsnamespace = s.nsp
  UNION ALL SELECT 0, 'text search template', o.tmplname::text, o.tmplname::text FROM pg_catalog.pg_ts_template o JOIN s ON o.tmplnamespace = s.nsp
  UNION ALL SELECT 0, 'extension', o.extname::text, o.extname::text FROM pg_catalog.pg_extension o JOIN s ON o.extnamespace = s.nsp
)
)", "%COLUMNS%", OwnColumns()), "%INDEXES%", OwnIndexes()), "%SUFFIX%", std::to_string(sql::kKeyIndexPrefix.size() + 1)),
      "%PREFIX%", std::string(sql::kKeyIndexPrefix));
  return sql;
}

std::string Named(std::string sql) {
  sql = Replaced(std::move(sql), "%HEAD%", sql::kHeadTable);
  sql = Replaced(std::move(sql), "%KEYS%", sql::kKeyTable);
  sql = Replaced(std::move(sql), "%RECORD%", sql::kRecordTable);
  sql = Replaced(std::move(sql), "%HISTORY%", sql::kHistoryTable);
  sql = Replaced(std::move(sql), "%TOKEN_INDEX%", sql::kTokenIndex);
  return Replaced(std::move(sql), "%TOKEN%", sql::kTokenColumn);
}

// Begins the words of a gate that refused; the server quotes them in its
// error, which GateFailure finds by them.
constexpr std::string_view kRefusedMark = "schema holds what no keyed file makes: ";
// How many findings the refusal names: enough to tell what happened, and
// no more, whatever the schema holds.
constexpr int kNamedFindings = 8;
// The gate's row names no more of the record table's columns than a file
// may have, and one more: whatever else there is, it is not the file's.
constexpr int kMostRecordColumns = 3 + 2 * kMaxKeys + 1;
// How many an audit lists: a schema may hold any number of objects.
constexpr int kMostFindings = 1000;

// How FindingsWith names the file: bound as $1, as bytes.
constexpr std::string_view kBoundName = "pg_catalog.convert_from($1::bytea, 'UTF8')";

const std::string& GateSqlOfAnyFile() {
  // A finding fails the statement by a cast of its words to a number: plain
  // SQL has no other way to raise an error, and an error is what stops the
  // reads queued behind it. Only the catalog is read; nothing of the
  // schema's is planned or run.
  static const std::string sql = Named(
      FindingsWith() +
      "SELECT (SELECT CASE WHEN pg_catalog.count(*) = 0 THEN 0 ELSE ('" + std::string(kRefusedMark) +
      "' || pg_catalog.string_agg(f.type || ' ' || f.name || CASE WHEN f.tbl <> f.name THEN ' on ' || f.tbl ELSE '' END"
      " || CASE f.what WHEN 1 THEN ' (altered)' WHEN 3 THEN ' (owned by another role)' ELSE '' END, ', '))::int8 END"
      " FROM (SELECT * FROM found WHERE what <> 2 LIMIT " + std::to_string(kNamedFindings) + ") f),"
      " (SELECT pg_catalog.string_agg(c.name, ', ' ORDER BY c.attnum) FROM (SELECT * FROM col WHERE tbl = '%RECORD%'"
      " ORDER BY attnum LIMIT " + std::to_string(kMostRecordColumns) + ") c),"
      " (SELECT pg_catalog.string_agg(x.name || CASE WHEN x.uniq THEN ' unique' ELSE '' END, ', ' ORDER BY x.relname)"
      " FROM (SELECT * FROM key_index ORDER BY relname LIMIT " + std::to_string(kMaxKeys + 1) + ") x),"
      " (SELECT pg_catalog.count(*) FROM key_index)");
  return sql;
}

}  // namespace

const std::string& SchemaFindingsSql() {
  static const std::string sql = Named(FindingsWith() + "SELECT what::int8, type, name, tbl FROM found LIMIT " +
                                       std::to_string(kMostFindings));
  return sql;
}

std::string SchemaGateSql(const std::string& file) {
  // The file's name is letters, digits and underscore (pg_name.h); a quote
  // is doubled all the same, so that no name could end the literal.
  std::string literal = "'";
  for (char c : file) literal += c == '\'' ? std::string("''") : std::string(1, c);
  literal += "'";
  return Replaced(GateSqlOfAnyFile(), kBoundName, literal);
}

SchemaShape ExpectedShape(const FileDefinition& definition) {
  SchemaShape shape;
  shape.recordColumns = sql::ColumnNames(sql::RecordTableColumns(definition));
  std::vector<std::string> indexes;
  for (std::size_t i = 0; i < definition.keys.size(); ++i)
    indexes.push_back(sql::KeyIndex(static_cast<int>(i)) + (definition.keys[i].duplicates ? "" : " unique"));
  // In the order of their names, as the server sorts a name: by its bytes.
  std::sort(indexes.begin(), indexes.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find(' ')) < b.substr(0, b.find(' '));
  });
  for (const std::string& index : indexes) shape.keyIndexes += (shape.keyIndexes.empty() ? "" : ", ") + index;
  shape.keyIndexCount = static_cast<int>(indexes.size());
  return shape;
}

bool ReadShape(const Result& row, SchemaShape& shape) {
  if (row.Rows() != 1) return false;
  shape.recordColumns = row.IsNull(0, 1) ? "" : std::string(row.Bytes(0, 1));
  shape.keyIndexes = row.IsNull(0, 2) ? "" : std::string(row.Bytes(0, 2));
  shape.keyIndexCount = static_cast<int>(row.Int64(0, 3));
  return true;
}

int GateFailure(int status) {
  std::string words = TakeFailure();
  const std::size_t at = words.find(kRefusedMark);
  const std::size_t end = words.rfind('"');
  if (at == std::string::npos || end == std::string::npos || end < at) {
    NoteFailure(words);
    return status;
  }
  NoteFailure("not a keyed file: its " + words.substr(at, end - at));
  return kNotKeyedFile;
}

int ReadSchemaFindings(Connection& connection, const std::string& file, std::vector<SchemaFinding>& findings) {
  findings.clear();
  Parameters name;
  name.Bytes(file);
  Result result;
  if (int st = connection.Query(
          "SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = pg_catalog.convert_from($1::bytea, 'UTF8')", name,
          result);
      st != kOk)
    return st;
  if (result.Rows() != 1) return kFileNotFound;
  if (int st = connection.Query(SchemaFindingsSql(), name, result); st != kOk) return st;
  static constexpr SchemaFinding::What kWhat[] = {SchemaFinding::What::kNotOwn, SchemaFinding::What::kAltered,
                                                  SchemaFinding::What::kMissing, SchemaFinding::What::kOwnedByAnother};
  for (int row = 0; row < result.Rows(); ++row) {
    const std::int64_t what = result.Int64(row, 0);
    if (what < 0 || what > 3) return kNotKeyedFile;
    findings.push_back({kWhat[what], std::string(result.Bytes(row, 1)), std::string(result.Bytes(row, 2)),
                        std::string(result.Bytes(row, 3))});
  }
  return kOk;
}

}  // namespace rm::pg

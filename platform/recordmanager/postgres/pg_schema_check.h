// What a keyed file's schema on a server holds beside the file's own
// objects, read from pg_catalog alone by oid. Whoever owns a keyed file can
// put code of theirs where the reader's statements would run it: a view in
// place of a table, a trigger, a rule, a row policy, a default, a check or a
// domain calling a function, an index on an expression (planned, so run, by
// every statement on its table). A file whose schema holds any of these is
// refused before a statement of ours names its tables, so that reading a
// file, whoever owns it, runs only the server's own code.
#pragma once

#include <string>
#include <vector>

#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/postgres/pg_connection.h"
#include "platform/recordmanager/schema_audit.h"

namespace rm::pg {

// One row per finding for the file whose name is bound as $1 (bytes):
// what (SchemaFinding::What's order), type, name, table. None when the
// schema is missing.
const std::string& SchemaFindingsSql();

// The Open's gate for `file`, asked before the reads that name the file's
// tables, in the same round trip: it fails (so that the server skips the
// reads after it) when the schema holds anything that could run, naming
// what it found; otherwise one row: the record table's columns in order,
// and its key indexes (SchemaShape). The name stands in the text, as in
// the reads beside it, without a parameter: a statement without one is
// planned once a session, where one with a parameter would be planned
// afresh at each of the session's first Opens, and this one takes the
// server milliseconds to plan.
std::string SchemaGateSql(const std::string& file);

// What the gate's row must read for a file of `definition`.
struct SchemaShape {
  std::string recordColumns;  // "id, version, data, k0, ..."
  std::string keyIndexes;     // "record_key0 unique, record_key1, ..." in the order of their names
  int keyIndexCount = 0;
};
SchemaShape ExpectedShape(const FileDefinition& definition);
// The gate's row as read; false when it is not one.
bool ReadShape(const Result& row, SchemaShape& shape);

// After the gate failed: kNotKeyedFile, with the refusal noted in our
// words, when it failed on a finding; otherwise `status` as it was.
int GateFailure(int status);

// Every finding of the file, read only; kFileNotFound when the server has
// no such schema.
int ReadSchemaFindings(Connection& connection, const std::string& file, std::vector<SchemaFinding>& findings);

}  // namespace rm::pg

// Prints, as a pgbench script, the statements a station sends the server for
// one Modify with a change: the Open of the address file (its reads of the
// file's definition), the look for the typed number by key only, the read of
// the record, and its rewrite with its history entry and the change's token.
// The statements are the server store's own, written by its builders at run
// time; each parameter becomes a pgbench expression for its value, so that a
// change to the store's SQL reaches the benchmark's anchor unasked.
//
//   pg_change_script KEYED_FILE RECORDS > change.pgbench
//
// KEYED_FILE is the keyed file's name on the server (an address file), and
// customer numbers 1 to RECORDS are picked at random.
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/postgres/pg_schema.h"
#include "platform/recordmanager/postgres/pg_statements.h"
#include "record/address_record.h"

namespace {

using namespace rm;

// The statement's text with each placeholder $n in its place given by
// `expression(n)`.
template <typename Expression>
std::string Filled(const std::string& text, Expression&& expression) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t end = i + 1;
    while (text[i] == '$' && end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == i + 1) {
      out += text[i];
      continue;
    }
    out += expression(std::stoi(text.substr(i + 1, end - i - 1)));
    i = end - 1;
  }
  return out;
}

// A pgbench expression for `p` in a change of the record read into :id,
// :version and :data (pgbench's \gset), rewritten with its own bytes.
std::string ValueOf(const sql::Parameter& p, const FileDefinition& definition) {
  const auto bytesAt = [](const KeyDefinition& key) {
    return "substring(:data::bytea from " + std::to_string(key.offset + 1) + " for " + std::to_string(key.length) +
           ")";
  };
  switch (p.value) {
    case sql::Value::kKeyValue:
      return "convert_to(lpad(:n::text, " + std::to_string(definition.keys[0].length) + "), 'UTF8')";
    case sql::Value::kData:
    case sql::Value::kDataAsRead: return ":data::bytea";
    case sql::Value::kKeyOf: return bytesAt(definition.keys[static_cast<std::size_t>(p.key)]);
    case sql::Value::kTakesSequence: return "false";  // every key keeps its value
    case sql::Value::kId: return ":id";
    case sql::Value::kVersion: return ":version";
    case sql::Value::kLogin: return "'bench'";
    case sql::Value::kHost: return "'station'";
    case sql::Value::kProgram: return "'NA'";
    // 16 random bytes, unique in the history as a change's token is.
    case sql::Value::kToken: return "decode(md5(random()::text || clock_timestamp()::text), 'hex')";
    default: throw std::runtime_error("no expression for a parameter of the change");
  }
}

// The statement `name` with its parameters' expressions, each cast to its type.
std::string Script(const std::vector<pg::NamedStatement>& statements, const std::string& name,
                   const FileDefinition& definition) {
  for (const pg::NamedStatement& st : statements) {
    if (st.name != name) continue;
    return Filled(st.statement.text, [&](int n) {
      const sql::Parameter& p = st.statement.parameters.at(static_cast<std::size_t>(n - 1));
      return "(" + ValueOf(p, definition) + ")::" + sql::kPostgresDialect.Spell(sql::TypeOf(p.value));
    });
  }
  throw std::runtime_error("the store writes no statement " + name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pg_change_script KEYED_FILE RECORDS\n";
    return 2;
  }
  const std::string file = argv[1];
  const FileDefinition definition = AddressFileDefinition();
  try {
    const std::vector<pg::NamedStatement> statements =
        pg::KeyedFileStatements(file, definition, {.reads = true, .changes = true, .tokens = true});
    std::cout << "-- Written by pg_change_script from the server store's statements.\n"
              << "\\set n random(1, " << std::atol(argv[2]) << ")\n";
    // The Open's reads bind the file's name, which is letters, digits and
    // underscores only.
    for (const pg::OpenRead& read : pg::OpenReads(file))
      std::cout << Filled(read.sql, [&](int) { return "convert_to('" + file + "', 'UTF8')"; }) << ";\n";
    std::cout << Script(statements, pg::ExistsName(0), definition) << ";\n"
              << Script(statements, pg::SeekName(0, Seek::kEqual), definition) << " \\gset\n"
              << Script(statements, pg::kUpdateName, definition) << ";\n";
  } catch (const std::exception& e) {
    std::cerr << "pg_change_script: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

#include "platform/recordmanager/postgres/pg_copy_rows.h"

#include "platform/recordmanager/keyed_file_sql.h"

namespace rm::pg {
namespace {

void AppendBigEndian(std::uint64_t value, int bytes, std::string& rows) {
  for (int i = bytes - 1; i >= 0; --i) rows.push_back(static_cast<char>(value >> (8 * i)));
}

void AppendInt64(std::int64_t value, std::string& rows) {
  AppendBigEndian(8, 4, rows);
  AppendBigEndian(static_cast<std::uint64_t>(value), 8, rows);
}

void AppendBytes(std::string_view bytes, std::string& rows) {
  AppendBigEndian(bytes.size(), 4, rows);
  rows.append(bytes);
}

}  // namespace

void AppendCopyRow(const FileDefinition& definition, std::int64_t id, std::string_view data, std::string& rows) {
  std::uint64_t fields = 3;
  for (const KeyDefinition& k : definition.keys) fields += k.duplicates ? 2 : 1;
  AppendBigEndian(fields, 2, rows);
  AppendInt64(id, rows);
  AppendInt64(1, rows);
  AppendBytes(data, rows);
  for (std::size_t n = 0; n < definition.keys.size(); ++n) {
    AppendBytes(KeyValue(definition, static_cast<int>(n), data), rows);
    if (definition.keys[n].duplicates) AppendInt64(id, rows);
  }
}

}  // namespace rm::pg

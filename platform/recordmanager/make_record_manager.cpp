/*
 * Forwards the public server-name helpers to the PostgreSQL name code, and builds record managers
 * over keyed files, with or without an author.
 */
#include "platform/recordmanager/engine.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/postgres/pg_name.h"

#include <utility>

namespace rm {

bool IsServerName(std::string_view name) { return pg::IsServerName(name); }

std::string ServerNameProblem(std::string_view name) {
  pg::ServerName parsed;
  // The parsed result is thrown away; only the problem text, empty for a name of a keyed file, is
  // returned.
  return pg::ParseServerName(name, parsed);
}

std::string NameForPeople(std::string_view name) {
  return pg::NameForPeople(name);
}

std::string WithoutPasswordsOf(std::string_view name, std::string text) {
  return pg::WithoutPasswordsOf(name, std::move(text));
}

std::unique_ptr<RecordManager> MakeRecordManager(ChangeAuthor author) {
  return MakeRecordManager(MakeKeyedFiles(std::move(author)));
}

std::unique_ptr<RecordManager> MakeRecordManager() { return MakeRecordManager(MakeKeyedFiles()); }

}  // namespace rm

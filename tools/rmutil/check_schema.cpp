#include "tools/rmutil/check_schema.h"

#include <algorithm>
#include <vector>

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/schema_audit.h"
#include "tools/rmutil/failure.h"

namespace rmutil {
namespace {

std::string Problem(const rm::SchemaFinding& f) {
  // An object's name is outside text: shown quoted, as the file's other texts are.
  std::string object = f.type + " " + Shown(f.name);
  if (f.table != f.name && !f.table.empty()) object += " on " + Shown(f.table);
  switch (f.what) {
    case rm::SchemaFinding::What::kNotOwn: return object + " is not part of the keyed file: someone else put it there";
    case rm::SchemaFinding::What::kAltered: return object + " is not as the keyed file defines it: someone else changed it";
    case rm::SchemaFinding::What::kMissing: return object + " is missing from the keyed file";
    case rm::SchemaFinding::What::kOwnedByAnother:
      return object + " belongs to another role than the keyed file's owner: someone else put it there";
  }
  return object;
}

}  // namespace

void CheckSchema(const std::string& file, CheckReport& report) {
  std::vector<rm::SchemaFinding> findings;
  if (int st = rm::AuditKeyedFileSchema(file, findings); st != rm::kOk) throw Failure(file + ": " + StatusText(st, file));
  for (const rm::SchemaFinding& f : findings) report.Add("", {"Schema", Problem(f)});
}

std::vector<std::string> RefusedSchemaProblems(const std::string& file) {
  std::vector<std::string> problems;
  if (!rm::IsServerName(file)) return problems;
  std::vector<rm::SchemaFinding> findings;
  // Any failure to read here is met again, and reported, by the open.
  if (rm::AuditKeyedFileSchema(file, findings) != rm::kOk) return problems;
  const bool refused = std::any_of(findings.begin(), findings.end(), [](const rm::SchemaFinding& f) {
    return f.what != rm::SchemaFinding::What::kMissing;
  });
  if (refused)
    for (const rm::SchemaFinding& f : findings) problems.push_back(Problem(f));
  return problems;
}

}  // namespace rmutil

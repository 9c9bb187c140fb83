#include "tools/rmutil/check_schema.h"

#include <vector>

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
  }
  return object;
}

}  // namespace

void CheckSchema(const std::string& file, CheckReport& report) {
  std::vector<rm::SchemaFinding> findings;
  if (int st = rm::AuditKeyedFileSchema(file, findings); st != rm::kOk) throw Failure(file + ": " + StatusText(st, file));
  for (const rm::SchemaFinding& f : findings) report.Add("", {"Schema", Problem(f)});
}

}  // namespace rmutil

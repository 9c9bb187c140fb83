#include "platform/recordmanager/schema_audit.h"

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"

namespace rm {

int AuditKeyedFileSchema(const std::string& name, std::vector<SchemaFinding>& findings) {
  findings.clear();
  if (IsServerName(name)) return kOk;
  // A file is opened as for any tool, so that what is not a keyed file of
  // ours is refused before its schema is read.
  const std::shared_ptr<KeyedFiles> files = MakeKeyedFiles();
  std::shared_ptr<KeyedFile> file;
  if (int st = files->Open(name, file); st != kOk) return st;
  return file->AuditSchema(findings);
}

}  // namespace rm

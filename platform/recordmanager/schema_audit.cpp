/*
 * Empties `findings`, then returns the status of AuditSchema on what MakeKeyedFiles makes, which
 * fills them.
 */
#include "platform/recordmanager/schema_audit.h"

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"

namespace rm {

int AuditKeyedFileSchema(const std::string& name, std::vector<SchemaFinding>& findings) {
  findings.clear();
  return MakeKeyedFiles()->AuditSchema(name, findings);
}

}  // namespace rm

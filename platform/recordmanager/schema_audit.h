// What a keyed file's schema holds that is not as the file's own schema
// makes it (keyed_file_sql.h): a trigger, a view, a table or an index put
// there by whoever could once write the file, or one of its own indexes
// gone. The record manager never runs a planted trigger or view, and does
// not open a file whose own tables or indexes are defined otherwise; the
// audit tells a file's keeper that someone has been at the file (rmutil
// check).
#pragma once

#include <string>
#include <vector>

namespace rm {

struct SchemaFinding {
  enum class What {
    kNotOwn,   // not one of the file's own objects
    kAltered,  // one of its own, defined otherwise (the file store refuses such a file at its open)
    kMissing,  // one of its own that the file should have and has not
  };
  What what;
  std::string type;   // "table", "index", "trigger", "view", as the store names it
  std::string name;   // as the file holds it: outside text
  std::string table;  // the table it belongs to, or is made on
};

// Audits the schema of keyed file `name`, reading only; a status of
// record_manager.h. A keyed file on a server is not audited: no findings.
int AuditKeyedFileSchema(const std::string& name, std::vector<SchemaFinding>& findings);

}  // namespace rm

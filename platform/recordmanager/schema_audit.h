// What a keyed file's schema holds that is not as the file's own schema
// makes it (keyed_file_sql.h): a trigger, a view, a table or an index put
// there by whoever could once write the file, or one of its own indexes
// gone. The record manager never runs a planted trigger or view, and does
// not open a file whose own tables are defined otherwise, or whose own
// tables carry an index of someone else's (a server's keyed file: nothing
// at all beside its own); the audit tells a file's keeper that someone has
// been at the file (rmutil check).
#pragma once

#include <string>
#include <vector>

namespace rm {

struct SchemaFinding {
  enum class What {
    kNotOwn,   // not one of the file's own objects
    kAltered,  // one of its own, defined otherwise (the file store refuses such a file at its open)
    kMissing,  // one of its own that the file should have and has not
    kOwnedByAnother,  // owned by another role than the one that owns the file's schema (a server)
  };
  What what;
  std::string type;   // "table", "index", "trigger", "view", as the store names it
  std::string name;   // as the file holds it: outside text
  std::string table;  // the table it belongs to, or is made on
};

// Audits the schema of keyed file `name`, reading only; a status of
// record_manager.h. A file is opened as for any tool first, so that what is
// not a keyed file of ours is refused before its schema is read; a keyed
// file on a server, which its Open refuses for what its schema holds, has
// its schema read from the catalog first, and its findings listed.
int AuditKeyedFileSchema(const std::string& name, std::vector<SchemaFinding>& findings);

}  // namespace rm

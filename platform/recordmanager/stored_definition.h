// The one check of a definition read back from a keyed file, whichever store
// holds it: each store reads the rows as they are (a value of the wrong type
// or NULL as nothing) and hands them here, so that a file is refused for the
// same faults on every store.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/recordmanager/file_definition.h"

namespace rm {

struct StoredDefinition {
  std::optional<std::int64_t> recordLength;
  struct Key {
    std::optional<std::int64_t> number, offset, length, duplicates;  // duplicates 0 or 1
  };
  std::vector<Key> keys;  // in key order
  // How many of the keys have their index (record_key<n>): a key without one
  // would make every seek on it scan the whole table.
  std::int64_t keyIndexes = 0;
};

// kOk with the definition in `out`, or kNotKeyedFile.
int CheckStoredDefinition(const StoredDefinition& stored, FileDefinition& out);

}  // namespace rm

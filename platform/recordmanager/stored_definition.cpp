#include "platform/recordmanager/stored_definition.h"

#include "platform/recordmanager/record_manager.h"

namespace rm {

int CheckStoredDefinition(const StoredDefinition& stored, FileDefinition& out) {
  FileDefinition read;
  // No key rows at all is no key, which no keyed file has; too many is
  // refused before the rows are looked at one by one.
  if (stored.keys.empty() || stored.keys.size() > static_cast<std::size_t>(kMaxKeys)) return kNotKeyedFile;
  if (!stored.recordLength || *stored.recordLength < 1 || *stored.recordLength > kMaxRecordLength)
    return kNotKeyedFile;
  read.recordLength = static_cast<int>(*stored.recordLength);
  for (std::size_t i = 0; i < stored.keys.size(); ++i) {
    const StoredDefinition::Key& k = stored.keys[i];
    if (!k.number || !k.offset || !k.length || !k.duplicates) return kNotKeyedFile;
    if (*k.number != static_cast<std::int64_t>(i)) return kNotKeyedFile;
    if (*k.offset < 0 || *k.offset > kMaxRecordLength || *k.length < 0 || *k.length > kMaxKeyLength ||
        (*k.duplicates != 0 && *k.duplicates != 1))
      return kNotKeyedFile;
    read.keys.push_back({static_cast<int>(*k.offset), static_cast<int>(*k.length), *k.duplicates == 1});
  }
  if (!DefinitionProblem(read).empty()) return kNotKeyedFile;
  if (stored.keyIndexes != static_cast<std::int64_t>(read.keys.size())) return kNotKeyedFile;
  out = std::move(read);
  return kOk;
}

}  // namespace rm

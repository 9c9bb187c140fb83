/*
 * Checks a file definition against its limits and returns, as text for people, the first problem
 * found, or empty when the definition is valid.
 */
#include "platform/recordmanager/file_definition.h"

namespace rm {

std::string DefinitionProblem(const FileDefinition& definition) {
  if (definition.recordLength < 1 || definition.recordLength > kMaxRecordLength)
    return "record length " + std::to_string(definition.recordLength) + " is not between 1 and " +
           std::to_string(kMaxRecordLength);
  if (definition.keys.empty()) return "a keyed file needs at least one key";
  if (definition.keys.size() > static_cast<std::size_t>(kMaxKeys))
    return "more than " + std::to_string(kMaxKeys) + " keys";
  // Keys are checked in order, so the message names the lowest bad key number.
  for (std::size_t i = 0; i < definition.keys.size(); ++i) {
    const KeyDefinition& k = definition.keys[i];
    const std::string name = "key " + std::to_string(i);
    if (k.length < 1 || k.length > kMaxKeyLength)
      return name + ": length " + std::to_string(k.length) + " is not between 1 and " +
             std::to_string(kMaxKeyLength);
    // A key must lie inside the record: offset 10, length 5, record length 14 gives 15 > 14 and
    // reports bytes 10 to 14.
    if (k.offset < 0 || k.offset + k.length > definition.recordLength)
      return name + ": bytes " + std::to_string(k.offset) + " to " + std::to_string(k.offset + k.length - 1) +
             " lie outside the record of " + std::to_string(definition.recordLength) + " bytes";
  }
  return {};
}

}  // namespace rm

/*
 * Returns the file store tally of the keyed files FilesOf finds behind a record manager, throwing
 * when it finds none.
 */
#include "platform/recordmanager/tests/tally_of.h"

#include <stdexcept>

#include "platform/recordmanager/engine.h"

namespace rm {

StoreTally TallyOf(const RecordManager& manager) {
  const KeyedFiles* files = FilesOf(manager);
  if (files == nullptr) throw std::invalid_argument("TallyOf: not a record manager MakeRecordManager made");
  return files->FileStoreTally();
}

}  // namespace rm

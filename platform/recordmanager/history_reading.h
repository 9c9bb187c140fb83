// The history read loop of every store: the entries a query selects, oldest
// first, read in short batches that each store fetches in its own way (each
// batch its own read), so that a long listing to a slow reader never keeps
// the stations' changes waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/recordmanager/change_history.h"
#include "platform/recordmanager/record_manager.h"

namespace rm {

inline constexpr int kHistoryBatch = 1000;

// Fetches into `batch` at most kHistoryBatch entries of the query with a
// sequence above `after`, oldest first; a status.
using FetchHistoryBatch = std::function<int(std::int64_t after, std::vector<HistoryEntry>& batch)>;

// An entry from a row of the history's batch query (HistoryBatchStatement
// of keyed_file_sql.h), whose column c `integer(c)` or `bytes(c)` reads; a
// status (kNotKeyedFile for an operation of no known kind).
template <typename Integer, typename Bytes>
int EntryFromRow(const Integer& integer, const Bytes& bytes, HistoryEntry& e) {
  e.sequence = integer(0);
  e.time = integer(1);
  const std::optional<ChangeKind> kind = ChangeKindFromName(bytes(2));
  if (!kind) return kNotKeyedFile;
  e.kind = *kind;
  e.login = bytes(3);
  e.host = bytes(4);
  e.program = bytes(5);
  e.before = bytes(6);
  e.after = bytes(7);
  return kOk;
}

// Hands every entry to `each`, a batch at a time, after the batch's read.
int ReadHistoryInBatches(const FetchHistoryBatch& fetch, const std::function<void(const HistoryEntry&)>& each);

}  // namespace rm

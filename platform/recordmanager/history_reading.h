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

// Keeps the first `most` bytes of `value`; whether there were more.
bool CutTo(std::string& value, std::size_t most);

// An entry from a row of the history's batch query (HistoryBatchStatement
// of keyed_file_sql.h) of a file of `recordLength`, whose column c
// `integer(c)` or `bytes(c)` reads; a status (kNotKeyedFile for an operation
// of no known kind).
template <typename Integer, typename Bytes>
int EntryFromRow(const Integer& integer, const Bytes& bytes, int recordLength, HistoryEntry& e) {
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
  const auto record = static_cast<std::size_t>(recordLength);
  e.cut = {CutTo(e.login, kHistoryTextBytes), CutTo(e.host, kHistoryTextBytes), CutTo(e.program, kHistoryTextBytes),
           CutTo(e.before, record), CutTo(e.after, record)};
  return kOk;
}

// Hands every entry that `query` selects after its `after` sequence, at most
// its `most`, to `each`, a batch at a time, after the batch's read. `fetch`
// reads at most `rows` entries.
using FetchHistoryRows = std::function<int(std::int64_t after, int rows, std::vector<HistoryEntry>& batch)>;
int ReadHistoryInBatches(const HistoryQuery& query, const FetchHistoryRows& fetch,
                         const std::function<void(const HistoryEntry&)>& each);

}  // namespace rm

// The history read loop of every store: the entries a query selects, oldest
// first, read in short batches that each store fetches in its own way (each
// batch its own read), so that a long listing to a slow reader never keeps
// the stations' changes waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/recordmanager/change_history.h"

namespace rm {

inline constexpr int kHistoryBatch = 1000;

// Fetches into `batch` at most kHistoryBatch entries of the query with a
// sequence above `after`, oldest first; a status.
using FetchHistoryBatch = std::function<int(std::int64_t after, std::vector<HistoryEntry>& batch)>;

// Hands every entry to `each`, a batch at a time, after the batch's read.
int ReadHistoryInBatches(const FetchHistoryBatch& fetch, const std::function<void(const HistoryEntry&)>& each);

}  // namespace rm

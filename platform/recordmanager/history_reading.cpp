/*
 * Cuts history text to a size and drives the batched history read, fetching each batch after the
 * last sequence seen.
 */
#include "platform/recordmanager/history_reading.h"

#include <algorithm>

#include "platform/recordmanager/record_manager.h"

namespace rm {

bool CutTo(std::string& value, std::size_t most) {
  if (value.size() <= most) return false;
  value.resize(most);
  value.shrink_to_fit();  // a batch holds many entries
  return true;
}

int ReadHistoryInBatches(const HistoryQuery& query, const FetchHistoryRows& fetch,
                         const std::function<void(const HistoryEntry&)>& each) {
  std::vector<HistoryEntry> batch;
  std::int64_t last = query.after;
  std::int64_t left = query.most;
  while (left > 0) {
    // With most 2500 the batches ask 1000, 1000 and then 500 rows.
    const int rows = static_cast<int>(std::min<std::int64_t>(kHistoryBatch, left));
    batch.clear();
    if (int st = fetch(last, rows, batch); st != kOk) return st;
    for (const HistoryEntry& e : batch) each(e);
    // A short batch means nothing is left; otherwise the next fetch starts after this batch's last
    // sequence.
    if (batch.size() < static_cast<std::size_t>(rows)) break;
    last = batch.back().sequence;
    left -= rows;
  }
  return kOk;
}

}  // namespace rm

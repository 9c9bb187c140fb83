#include "platform/recordmanager/history_reading.h"

#include "platform/recordmanager/record_manager.h"

namespace rm {

int ReadHistoryInBatches(const FetchHistoryBatch& fetch, const std::function<void(const HistoryEntry&)>& each) {
  std::vector<HistoryEntry> batch;
  std::int64_t last = 0;
  do {
    batch.clear();
    if (int st = fetch(last, batch); st != kOk) return st;
    for (const HistoryEntry& e : batch) each(e);
    if (!batch.empty()) last = batch.back().sequence;
  } while (batch.size() == static_cast<std::size_t>(kHistoryBatch));
  return kOk;
}

}  // namespace rm

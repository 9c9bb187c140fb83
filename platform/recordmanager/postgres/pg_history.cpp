// The history of a keyed file on a server, read and pruned by plain queries
// on the call path: a listing reads it in batches, each a call of its own
// that goes on after the last entry handed out, so that a lost connection
// neither repeats nor skips an entry.
#include "platform/recordmanager/postgres/pg_keyed_file.h"

#include <cstdlib>

#include "platform/recordmanager/history_reading.h"
#include "platform/recordmanager/postgres/pg_schema.h"
#include "platform/recordmanager/postgres/pg_statements.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {

int PgKeyedFile::ReadHistory(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) {
  bool history = false;
  if (int st = Call([&] { return HasHistoryTable(connection_, file_, history); }); st != kOk || !history) return st;
  const sql::Statement select =
      sql::HistoryBatchStatement(sql::kPostgresDialect, Schema(file_) + ".", query.key.has_value(),
                                 definition_.recordLength);
  sql::Values values{.historyKey = query.key ? std::string_view(*query.key) : std::string_view(),
                     .since = query.since};
  Parameters parameters;
  const auto fetchOnce = [&](std::vector<HistoryEntry>& batch) -> int {
    batch.clear();  // what a lost answer brought in part
    parameters.Clear();
    BindParameters(select.parameters, values, parameters);
    Result result;
    if (int st = connection_.Query(select.text, parameters, result); st != kOk) return st;
    for (int row = 0; row < result.Rows(); ++row) {
      const auto integer = [&](int c) { return result.Int64(row, c); };
      const auto bytes = [&](int c) { return std::string(result.Bytes(row, c)); };
      if (int st = EntryFromRow(integer, bytes, definition_.recordLength, batch.emplace_back()); st != kOk) return st;
    }
    return kOk;
  };
  const auto fetch = [&](std::int64_t after, int rows, std::vector<HistoryEntry>& batch) {
    values.afterSequence = after;
    values.rows = rows;
    return Call([&] { return fetchOnce(batch); });
  };
  return ReadHistoryInBatches(query, fetch, each);
}

int PgKeyedFile::PruneHistory(std::int64_t before, std::int64_t& removed) {
  removed = 0;
  // Sent again when its answer is lost: what it removed then is not
  // there to remove twice.
  return Call([&]() -> int {
    bool history = false;
    if (int st = HasHistoryTable(connection_, file_, history); st != kOk || !history) return st;
    const sql::Statement prune = sql::PruneHistoryStatement(sql::kPostgresDialect, Schema(file_) + ".");
    Parameters parameters;
    BindParameters(prune.parameters, {.time = before}, parameters);
    Result result;
    if (int st = connection_.Query(prune.text, parameters, result); st != kOk) return st;
    // The server's count of the rows deleted, rather than a row for each.
    removed += std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
    return kOk;
  });
}

}  // namespace rm::pg

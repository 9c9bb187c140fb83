// A load on a server: one transaction that holds the keyed file's row from
// its start to its commit, so that no other station's insert takes a
// sequence the load hands out. Every record also goes to the load's spool:
// a load whose connection is lost before its commit is sent again whole on
// a new connection (nothing of it had committed), and one whose COMMIT's
// answer is lost is resolved as a change is, by a token written inside its
// transaction (Resolve).
#include "platform/recordmanager/postgres/pg_keyed_file.h"

#include "platform/recordmanager/postgres/pg_copy_rows.h"
#include "platform/recordmanager/postgres/pg_schema.h"
#include "platform/recordmanager/postgres/pg_statements.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
int PgKeyedFile::StartLoad() {
  load_.rows.clear();
  if (int st = PrepareToChange(); st != kOk) return st;
  if (int st = connection_.Script("BEGIN"); st != kOk) return st;
  load_.open = true;
  Result result;
  parameters_.Clear();
  int st = connection_.Prepared(kLockForBulkName, parameters_, result);
  if (st == kOk && result.Rows() != 1) st = kNotKeyedFile;
  if (st == kOk) load_.serverLast = result.Int64(0, 0);
  if (st == kOk && tokens_) {
    Result last;
    st = connection_.Query(LastEntrySql(file_), parameters_, last);
    if (st == kOk) load_.historyLast = last.Int64(0, 0);
  }
  if (st != kOk) RollBackLoad();
  return st;
}

int PgKeyedFile::BeginBulk(bool streamed, std::int64_t& lastSequence) {
  ahead_.Drop();
  AbandonBulk();
  load_.failed = false;
  load_.streamed = streamed;
  // Without a spool the load still goes, but a lost connection ends it.
  load_.spool.Open();
  const int st = Call([&] { return StartLoad(); });
  if (st != kOk) {
    load_.spool.Close();
    return st;
  }
  lastSequence = load_.base = load_.serverLast;
  return kOk;
}

int PgKeyedFile::StreamRecord(std::int64_t id, std::string_view data) {
  if (!connection_.Copying()) {
    // The copy and the entries after it take as long as the load is big:
    // the server's bound on a statement does not hold for them, the
    // client's on each exchange still does.
    int st = connection_.Script("SET LOCAL statement_timeout = 0");
    if (st == kOk) st = connection_.CopyIn(CopyRecordsSql(file_, definition_));
    if (st != kOk) return st;
    load_.rows.assign(kCopyHeader, sizeof kCopyHeader);
  }
  AppendCopyRow(definition_, id, data, load_.rows);
  if (load_.rows.size() < kCopyPiece) return kOk;
  const int st = connection_.CopyData(load_.rows);
  load_.rows.clear();
  return st;
}

int PgKeyedFile::SendRecord(std::int64_t id, std::string_view data) {
  id += load_.Shift();
  if (load_.streamed) return StreamRecord(id, data);
  Result result;
  return connection_.Prepared(kBulkInsertName, Bind(kBulkInsertName, {.data = data, .id = id}), result);
}

int PgKeyedFile::ResendLoad() {
  // Each time the connection goes while the records go out, the load
  // starts again, reconnecting within a new wait bound: the records' own
  // sending is no wait for a server.
  for (;;) {
    load_.open = false;
    int st = Call([&] { return StartLoad(); });
    if (st == kOk)
      st = load_.spool.Replay([&](std::int64_t id, std::string_view data) { return SendRecord(id, data); });
    if (st == kOk || !(st == kIoError && connection_.Broken() && load_.open)) return st;
  }
}

int PgKeyedFile::BulkInsert(std::int64_t id, std::string_view data) {
  if (load_.failed || !load_.open) return kIoError;
  load_.spool.Append(id, data);
  int st = SendRecord(id, data);
  if (st == kIoError && connection_.Broken() && load_.spool.Usable()) st = ResendLoad();
  // Refused, the server has given up the transaction; only a rollback is left.
  if (st != kOk) load_.failed = true;
  return st;
}

int PgKeyedFile::FinishStream(std::int64_t lastSequence) {
  if (connection_.Copying()) {
    load_.rows.append(kCopyTrailer, sizeof kCopyTrailer);
    int st = connection_.CopyData(load_.rows);
    load_.rows.clear();
    if (st == kOk) st = connection_.CopyEnd();
    if (st != kOk) return st;
  }
  // The entries in batches, so that no statement waits long for its answer.
  const sql::Statement load = LoadHistorySql(file_);
  constexpr std::int64_t kBatch = 100000;
  for (std::int64_t from = load_.serverLast; from < lastSequence; from += kBatch) {
    Parameters parameters;
    const sql::Values batch{.fromId = from, .toId = std::min(from + kBatch, lastSequence), .author = &author_};
    BindParameters(load.parameters, batch, parameters);
    Result ignored;
    if (int st = connection_.Query(load.text, parameters, ignored); st != kOk) return st;
  }
  return kOk;
}

int PgKeyedFile::FinishLoad(std::int64_t count, std::int64_t lastSequence) {
  lastSequence += load_.Shift();
  int st = load_.streamed ? FinishStream(lastSequence) : kOk;
  Result result;
  if (st == kOk)
    st = connection_.Prepared(kBulkCountName, Bind(kBulkCountName, {.count = count, .lastSequence = lastSequence}),
                              result);
  if (st == kOk && tokens_) {
    Parameters parameters;
    parameters.Bytes(change_.token);
    parameters.Int64(load_.historyLast);
    st = connection_.Query(MarkLoadSql(file_), parameters, result);
  }
  return st;
}

int PgKeyedFile::CommitLoad() {
  // From here the load may commit without this station hearing of it.
  change_.sent = true;
  change_.carriesToken = tokens_;
  const int st = connection_.Script("COMMIT");
  if (st == kOk) load_.open = false;
  return st;
}

int PgKeyedFile::CommitBulk(std::int64_t count, std::int64_t lastSequence) {
  if (load_.failed || !load_.open) {
    AbandonBulk();
    return kIoError;
  }
  bool again = false;
  const auto send = [&]() -> int {
    // The load's own statements take as long as it is big: no bound but
    // each exchange's. Waiting for a server to take it has its own bound.
    connection_.EndCall();
    int st = kOk;
    if (again) {
      // Nothing of the load committed: all of it goes again.
      st = load_.spool.Usable() ? ResendLoad() : kIoError;
      // Past the wait bound: the call ends without another.
      if (st != kOk && !load_.open) return st;
    }
    again = true;
    if (st == kOk) st = FinishLoad(count, lastSequence);
    connection_.BeginCall(MonotonicMs(), wait_);
    if (st == kOk) st = CommitLoad();
    // A refusal leaves the transaction to be rolled back before the token
    // can be looked for.
    if (st != kOk && !connection_.Broken()) RollBackLoad();
    return st;
  };
  const int st = Resolve(send, [](std::int64_t) {});
  if (st != kOk) {
    AbandonBulk();
    return st;
  }
  load_.open = false;
  load_.spool.Close();
  return kOk;
}

void PgKeyedFile::RollBackLoad() noexcept {
  load_.open = false;
  load_.rows.clear();
  if (connection_.Copying()) connection_.CopyEnd(true);
  if (!connection_.Broken()) connection_.Script("ROLLBACK");
}

void PgKeyedFile::AbandonBulk() noexcept {
  if (load_.open) RollBackLoad();
  load_.rows.shrink_to_fit();
  load_.spool.Close();
}

}  // namespace rm::pg

// A connection's exchanges with the server: statements one at a time or in
// a batch, each bounded (pg_connection.h). Connecting is in pg_connect.cpp,
// COPY in pg_copy.cpp.
#include "platform/recordmanager/postgres/pg_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/recordmanager/postgres/pg_dialing.h"
#include "platform/recordmanager/postgres/pg_refusal.h"
#include "platform/recordmanager/postgres/pg_status.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {

int Connection::Lose() noexcept {
  // Whatever the server did, this connection cannot be trusted again. Its
  // words say the connection was lost, not refused: it had been made.
  const char* said = conn_ != nullptr ? PQerrorMessage(conn_) : nullptr;
  const std::string why = silent_                            ? "the server stopped answering, new connections too"
                          : said != nullptr && *said != '\0' ? said
                                                             : "no answer from the server in time";
  silent_ = false;
  NoteFailure(std::string(kConnectionEnded) + ": " + why);
  broken_ = true;
  return kIoError;
}

int Connection::Refused(const PGresult* result) {
  NoteFailure(PQresultErrorMessage(result));
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  return state ? StatusFromSqlState(state) : kIoError;
}

long long Connection::Deadline() const noexcept {
  const long long exchange = MonotonicMs() + kExchangeSeconds * 1000LL;
  return callDeadlineMs_ != 0 ? std::min(callDeadlineMs_, exchange) : exchange;
}

std::string_view Result::Bytes(int row, int column) const noexcept {
  return {PQgetvalue(get(), row, column), static_cast<std::size_t>(PQgetlength(get(), row, column))};
}

std::int64_t Result::Int64(int row, int column) const noexcept {
  const std::string_view bytes = Bytes(row, column);
  if (bytes.size() != 8) return 0;
  std::uint64_t value = 0;
  for (char c : bytes) value = value << 8 | static_cast<unsigned char>(c);
  return static_cast<std::int64_t>(value);
}

bool Parameters::Room() noexcept {
  if (count_ < kMax) return true;
  overflowed_ = true;
  return false;
}

void Parameters::Add(const char* data, int length) {
  values_[count_] = data;
  lengths_[count_] = length;
  formats_[count_] = 1;
  ++count_;
}

void Parameters::Bytes(std::string_view bytes) {
  if (!Room()) return;
  // An empty bytea still needs a non-null value: null would be SQL NULL.
  Add(bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()));
}

void Parameters::Int64(std::int64_t value) {
  if (!Room()) return;
  char* at = numbers_[count_];
  const auto bits = static_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>(bits >> (56 - 8 * i));
  Add(at, 8);
}

void Parameters::Bool(bool value) {
  if (!Room()) return;
  char* at = numbers_[count_];
  at[0] = value ? 1 : 0;
  Add(at, 1);
}

void Connection::Close() noexcept {
  if (conn_ != nullptr) PQfinish(std::exchange(conn_, nullptr));
  broken_ = false;
  copying_ = false;
}

bool Connection::StillThere() noexcept {
  if (Broken()) return false;
  if (silentHosts_ && silentHosts_->Since(host_.where) > connectedMs_) broken_ = true;
  // A server going away sends its farewell, then closes: the end of the
  // socket shows only on a read after the one that took the message.
  for (int reads = 0; reads < 8 && !broken_; ++reads) {
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (p.fd < 0 || ::poll(&p, 1, 0) <= 0) break;
    if (!PQconsumeInput(conn_)) broken_ = true;
    PQisBusy(conn_);  // parses what came in
    if (PQstatus(conn_) == CONNECTION_BAD) broken_ = true;
  }
  return !broken_;
}

bool Connection::WaitFor(short events, long long deadlineMs, WaitingFor what) {
  const int socket = PQsocket(conn_);
  if (socket < 0) return false;
  // An answer slow in coming may be a long lock wait, or a server that can
  // no longer be heard: its machine frozen (its kernel still acknowledging
  // what is sent) or the network silently cut. A second connection to the
  // same host tells which: a server that answers it is at work; one that
  // does not is given up now rather than at the exchange's bound, so that
  // the call goes on with the node that takes over.
  const bool watch = what == WaitingFor::kAnswer && !host_.keywords.empty();
  Dialing probe;
  long long probeAt = MonotonicMs() + kProbeAfterMs;
  for (;;) {
    long long now = MonotonicMs();
    notices_.Waiting(what, now);
    const long long left = deadlineMs - now;
    if (left <= 0) return false;
    if (watch && !probe.Active() && now >= probeAt) {
      // A probe that cannot even start here (no memory, no socket left)
      // tells nothing of the server: asked again later.
      const bool started = probe.Start(host_) != Dialing::Step::kFailed;
      if (!started) probe.Drop();
      probeAt = now + (started ? kSilentAfterMs : kProbeAfterMs);  // when the server is taken for silent
    }
    if (watch && probe.Active() && now >= probeAt) return WentSilent(now);
    // Woken for the next notice, so that the program hears of a long wait
    // about each second, and for the probe's next step.
    long long slice = left;
    if (const long long notice = notices_.NextMs(); notice > now) slice = std::min(slice, notice - now);
    if (watch) slice = std::min(slice, std::max(probeAt - now, 0LL));
    pollfd p[2] = {{socket, events, 0}, probe.Want()};
    const int ready = ::poll(p, probe.Active() ? 2 : 1, static_cast<int>(slice));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && p[0].revents != 0) return true;
    if (ready > 0 && probe.Active() && p[1].revents != 0) {
      const Dialing::Step step = probe.Advance();
      if (probe.Heard() || step == Dialing::Step::kConnected) {
        probe.Drop();
        probeAt = MonotonicMs() + kProbeAfterMs;
      } else if (step == Dialing::Step::kFailed) {
        // Refused or unreachable without a word from the server: gone.
        return WentSilent(MonotonicMs());
      }
    }
  }
}

bool Connection::WentSilent(long long nowMs) {
  silent_ = true;
  if (silentHosts_) silentHosts_->Mark(host_.where, nowMs);
  return false;
}

int Connection::Prepared(const char* name, const Parameters& parameters, Result& out) {
  if (Broken() || parameters.Overflowed()) return kIoError;
  if (copying_) return kLocked;
  const int sent = PQsendQueryPrepared(conn_, name, parameters.Count(), parameters.Values(), parameters.Lengths(),
                                       parameters.Formats(), 1);
  return Finish(sent, out);
}

int Connection::Query(const std::string& sql, const Parameters& parameters, Result& out) {
  if (Broken() || parameters.Overflowed()) return kIoError;
  if (copying_) return kLocked;
  const int sent = PQsendQueryParams(conn_, sql.c_str(), parameters.Count(), nullptr, parameters.Values(),
                                     parameters.Lengths(), parameters.Formats(), 1);
  return Finish(sent, out);
}

int Connection::Script(const std::string& sql) {
  if (Broken()) return kIoError;
  if (copying_) return kLocked;
  Result ignored;
  return Finish(PQsendQuery(conn_, sql.c_str()), ignored);
}

int Connection::Batch(std::span<const Statement> statements, std::vector<Result>& results,
                      std::vector<int>& statuses) {
  if (Broken()) return kIoError;
  if (copying_) return kLocked;
  const long long deadline = Deadline();
  for (const Statement& st : statements)
    if (st.parameters.Overflowed()) return kIoError;
  if (!PQenterPipelineMode(conn_)) return Lose();
  for (const Statement& st : statements) {
    const Parameters& p = st.parameters;
    const int sent = st.prepared != nullptr
                         ? PQsendQueryPrepared(conn_, st.prepared, p.Count(), p.Values(), p.Lengths(), p.Formats(), 1)
                         : PQsendQueryParams(conn_, st.sql.c_str(), p.Count(), nullptr, p.Values(), p.Lengths(),
                                             p.Formats(), 1);
    if (!sent) return Lose();
  }
  if (!PQpipelineSync(conn_) || !FlushAll(deadline)) return Lose();
  const auto next = [&](PGresult*& raw) {
    while (PQisBusy(conn_))
      if (!WaitFor(POLLIN, deadline) || !PQconsumeInput(conn_)) return false;
    raw = PQgetResult(conn_);
    return true;
  };
  results.clear();
  results.resize(statements.size());
  statuses.assign(statements.size(), kNotRun);
  // Each statement's result, then a null; then the end of the batch.
  for (std::size_t i = 0; i < statements.size(); ++i) {
    for (PGresult* raw = nullptr;;) {
      if (!next(raw)) return Lose();
      if (raw == nullptr) break;
      Result result(raw);
      const ExecStatusType kind = PQresultStatus(raw);
      if (kind == PGRES_TUPLES_OK || kind == PGRES_COMMAND_OK) {
        statuses[i] = kOk;
        results[i] = std::move(result);
      } else if (kind != PGRES_PIPELINE_ABORTED) {
        statuses[i] = Refused(raw);
      }
    }
  }
  for (int nulls = 0;;) {
    PGresult* raw = nullptr;
    if (!next(raw)) return Lose();
    if (raw == nullptr) {
      if (++nulls > 2) return Lose();
      continue;
    }
    const bool synced = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
    PQclear(raw);
    if (synced) break;
  }
  if (!PQexitPipelineMode(conn_) || PQstatus(conn_) == CONNECTION_BAD) return Lose();
  return kOk;
}

bool Connection::FlushAll(long long deadlineMs) {
  for (int pending; (pending = PQflush(conn_)) != 0;) {
    if (pending < 0 || !WaitFor(POLLIN | POLLOUT, deadlineMs)) return false;
    if (!PQconsumeInput(conn_)) return false;
  }
  return true;
}

int Connection::Finish(int sent, Result& out) {
  const long long deadline = Deadline();
  if (!sent) return Lose();
  // Send what libpq could not write at once, then read until the whole
  // answer is in.
  if (!FlushAll(deadline)) return Lose();
  while (PQisBusy(conn_)) {
    if (!WaitFor(POLLIN, deadline) || !PQconsumeInput(conn_)) return Lose();
  }
  int status = kOk;
  bool failed = false;
  while (PGresult* raw = PQgetResult(conn_)) {
    Result result(raw);
    const ExecStatusType kind = PQresultStatus(raw);
    if (!failed && (kind == PGRES_TUPLES_OK || kind == PGRES_COMMAND_OK)) {
      out = std::move(result);
    } else if (!failed) {
      failed = true;
      status = Refused(raw);
    }
    if (PQisBusy(conn_) && (!WaitFor(POLLIN, deadline) || !PQconsumeInput(conn_))) return Lose();
  }
  if (PQstatus(conn_) == CONNECTION_BAD) return Lose();
  return status;
}

}  // namespace rm::pg

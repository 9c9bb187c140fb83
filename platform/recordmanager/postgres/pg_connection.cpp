#include "platform/recordmanager/postgres/pg_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/recordmanager/postgres/pg_hosts.h"
#include "platform/recordmanager/postgres/pg_refusal.h"
#include "platform/recordmanager/postgres/pg_status.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

long long NowMs() { return MonotonicMs(); }

// Settings of every session, its first exchange once connected, whatever
// the server's, the role's, the name's `options` or PGOPTIONS asked for.
//
// The search path first, before any statement names anything: pg_catalog
// alone, so that no schema another role may create in (public, on many
// servers) is ever searched, and no function, operator or type planted
// there can stand in for a built-in one and run with this session's rights.
// pg_temp goes last, where it is searched last for tables and types (left
// out, it would be searched first); it is never searched for functions or
// operators, and this session makes nothing there. How the statements name
// what they use is in keyed_file_sql.h. A SET rather than the connection's
// `options`: it rides in this exchange, which every connection makes
// anyway, and stands over the name's own options without merging into them.
//
// Then the lock wait of the contract, the server's own bound on a
// statement, and commits that are on disk when they answer.
constexpr const char* kSessionSettings =
    "SET search_path = pg_catalog, pg_temp; "
    "SET lock_timeout = '5s'; SET statement_timeout = '15s'; "
    "SET idle_in_transaction_session_timeout = '60s'; SET synchronous_commit = on; "
    "SET default_transaction_isolation = 'read committed'";

// Whether one host's failed attempt may succeed a moment later: the server
// could not be reached, was starting up or shutting down, or took no writes
// (a standby the engine has not yet promoted). What the server or libpq
// refused for good (a certificate, a host name unknown, an access rule, a
// password, a role, a database, no connection slot left) answers at once.
bool HostWorthTryingAgain(std::string_view message) {
  const std::string_view state = SqlStateInMessage(message);
  if (!state.empty()) return state.starts_with("08") || state.starts_with("57P0");
  // A TLS link cut by a server going away ("SSL SYSCALL error", "SSL
  // connection has been closed unexpectedly") is no refusal: only TLS's own
  // errors and settings are.
  for (std::string_view lasting : {"SSL error", "does not support SSL", "certificate", "private key", "sslmode",
                                   "pg_hba.conf", "password", "invalid", "GSS", "could not translate host name"})
    if (message.find(lasting) != std::string_view::npos) return false;
  return true;
}

// libpq's message for a name of several hosts holds each host's failure in
// turn: trying again may help when it may for any one of them (one host's
// name unknown, the other's server restarting).
bool WorthTryingAgain(std::string_view message) {
  constexpr std::string_view kStarts[] = {"connection to server", "could not translate host name"};
  std::size_t from = 0;
  for (;;) {
    std::size_t next = std::string_view::npos;
    for (std::size_t line = message.find('\n', from); line != std::string_view::npos && next == std::string_view::npos;
         line = message.find('\n', line + 1))
      for (std::string_view start : kStarts)
        if (message.substr(line + 1).starts_with(start)) next = line + 1;
    if (HostWorthTryingAgain(message.substr(from, next == std::string_view::npos ? next : next - from))) return true;
    if (next == std::string_view::npos) return false;
    from = next;
  }
}

// Notes why a connection was given up in the middle of a call: libpq's
// words when it has any, else the server stayed silent beyond the bound.
void NoteLost(PGconn* conn) {
  const char* said = conn != nullptr ? PQerrorMessage(conn) : nullptr;
  NoteFailure(said != nullptr && *said != '\0' ? said : "no answer from the server in time");
}

// Notes the server's error for a statement it refused, and answers its status.
int Refused(const PGresult* result) {
  NoteFailure(PQresultErrorMessage(result));
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  return state ? StatusFromSqlState(state) : kIoError;
}

}  // namespace

long long Connection::Deadline() const noexcept {
  const long long exchange = NowMs() + kExchangeSeconds * 1000LL;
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

// The name's own connect_timeout, in seconds, when it sets one.
static long long NamedConnectSeconds(const std::string& connection) {
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), nullptr);
  long long seconds = 0;
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o)
    if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val != nullptr) seconds = std::atoll(o->val);
  PQconninfoFree(options);
  return seconds;
}

int WaitBoundSeconds(const std::string& connection, int namedWait) {
  if (namedWait > 0) return namedWait;
  const long long named = NamedConnectSeconds(connection);
  return named > 0 && named < kDefaultWaitSeconds ? static_cast<int>(named) : kDefaultWaitSeconds;
}

int Connection::Open(const std::string& connection, long long deadlineMs) {
  const long long started = NowMs();
  if (deadlineMs == 0) deadlineMs = started + WaitBoundSeconds(connection, 0) * 1000LL;
  // Outside a call (a keyed file being made) the connecting is told as a
  // call of its own.
  const bool ownNotices = !notices_.Begun();
  if (ownNotices) notices_.Begin(started, static_cast<int>((deadlineMs - started + 999) / 1000));
  // A short pause between attempts, growing: a standby's promotion takes
  // seconds, a server's restart as long.
  int status = kIoError;
  attempts_ = 0;
  for (long long pauseMs = 200;; pauseMs = std::min(pauseMs * 2, 1000LL)) {
    bool again = false;
    ++attempts_;
    status = OpenOnce(connection, deadlineMs, again);
    const long long now = NowMs();
    if (status == kOk || !again || now >= deadlineMs) break;
    notices_.Waiting(WaitingFor::kServerTakingWrites, now);
    // The last attempt comes at the bound itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(pauseMs, deadlineMs - now)));
    notices_.Waiting(WaitingFor::kServerTakingWrites, NowMs());
  }
  if (ownNotices) notices_.End();
  return status;
}

int Connection::OpenOnce(const std::string& connection, long long deadline, bool& again) {
  again = false;
  // Each host of the name on its own, within the name's connect_timeout
  // (ours when it sets none), so that a host that took the connection and
  // fell silent is given up in time for the next (pg_hosts.h).
  const long long named = NamedConnectSeconds(connection);
  const long long hostMs = (named > 0 ? std::max(named, 2LL) : kHostSeconds) * 1000LL;
  std::vector<HostAttempt> hosts = HostAttempts(connection);
  if (hosts.empty()) hosts.push_back({{"dbname"}, {connection}, ""});  // libpq says why it cannot read it
  // libpq's message for a name of several hosts: each host's failure in turn.
  std::string failures;
  for (const HostAttempt& host : hosts) {
    const long long hostDeadline = std::min(deadline, NowMs() + hostMs);
    std::string failure;
    if (OpenHost(host, hostDeadline, failure) == kOk) return kOk;
    failures += failure;
    if (NowMs() >= deadline) break;
  }
  NoteRefusal(failures);
  const int status = StatusFromRefusal(failures);
  again = status == kIoError && WorthTryingAgain(failures);
  return status;
}

int Connection::OpenHost(const HostAttempt& host, long long deadline, std::string& failure) {
  Close();
  // Our defaults come before the name's parameters, so that the name's own
  // (and the environment's, which libpq reads for what is left unset)
  // override them.
  std::vector<const char*> keywords = {"connect_timeout", "keepalives",       "keepalives_idle", "keepalives_interval",
                                       "keepalives_count", "tcp_user_timeout"};
  // An idle connection whose server went silent shows as lost within about
  // 20 s (keepalives), so that the next call connects again rather than
  // sending into it; unacknowledged data gives up after 6 s.
  std::vector<const char*> values = {"6", "1", "10", "5", "2", "6000"};
  for (std::size_t i = 0; i < host.keywords.size(); ++i) {
    keywords.push_back(host.keywords[i].c_str());
    values.push_back(host.values[i].c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // A name libpq could not read comes whole, as a connection string to expand.
  const int expand = host.where.empty() ? 1 : 0;
  conn_ = PQconnectStartParams(keywords.data(), values.data(), expand);
  if (conn_ == nullptr) {
    failure = "out of memory\n";
    return kIoError;
  }
  // What the server says outside an answer (a notice, its farewell at a
  // shutdown) must not reach the terminal the program draws on. Its
  // farewell (a FATAL: shut down, session ended) marks the connection lost
  // at once, before the socket's end is seen.
  PQsetNoticeReceiver(
      conn_,
      [](void* self, const PGresult* notice) {
        const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
        if (severity != nullptr && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0))
          static_cast<Connection*>(self)->broken_ = true;
      },
      this);
  // Verbose messages carry the SQLSTATE of a refusal during the start-up,
  // which tells a missing database from a refused role.
  PQsetErrorVerbosity(conn_, PQERRORS_VERBOSE);
  for (PostgresPollingStatusType state = PGRES_POLLING_WRITING;;) {
    if (PQstatus(conn_) == CONNECTION_BAD) break;
    if (state == PGRES_POLLING_OK) {
      ClearRefusal();
      PQsetErrorVerbosity(conn_, PQERRORS_DEFAULT);
      return Script(kSessionSettings);
    }
    if (state == PGRES_POLLING_FAILED) break;
    if (!WaitFor(state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline, WaitingFor::kServerTakingWrites)) {
      failure = "connection to server at " + host.where + " failed: no answer in time\n";
      Close();
      return kIoError;
    }
    state = PQconnectPoll(conn_);
  }
  failure = PQerrorMessage(conn_);
  if (!failure.empty() && failure.back() != '\n') failure += '\n';
  Close();
  return kIoError;
}

void Connection::Close() noexcept {
  if (conn_ != nullptr) PQfinish(std::exchange(conn_, nullptr));
  broken_ = false;
  copying_ = false;
}

bool Connection::StillThere() noexcept {
  if (Broken()) return false;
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
  for (;;) {
    const long long now = NowMs();
    notices_.Waiting(what, now);
    const long long left = deadlineMs - now;
    if (left <= 0) return false;
    // Woken for the next notice, so that the program hears of a long wait
    // about each second.
    const long long notice = notices_.NextMs();
    const long long slice = notice > now ? std::min(left, notice - now) : left;
    pollfd p{socket, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(slice));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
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
  const auto lost = [&] {
    NoteLost(conn_);
    broken_ = true;
    return kIoError;
  };
  for (const Statement& st : statements)
    if (st.parameters.Overflowed()) return kIoError;
  if (!PQenterPipelineMode(conn_)) return lost();
  for (const Statement& st : statements) {
    const Parameters& p = st.parameters;
    const int sent = st.prepared != nullptr
                         ? PQsendQueryPrepared(conn_, st.prepared, p.Count(), p.Values(), p.Lengths(), p.Formats(), 1)
                         : PQsendQueryParams(conn_, st.sql.c_str(), p.Count(), nullptr, p.Values(), p.Lengths(),
                                             p.Formats(), 1);
    if (!sent) return lost();
  }
  if (!PQpipelineSync(conn_) || !FlushAll(deadline)) return lost();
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
      if (!next(raw)) return lost();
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
    if (!next(raw)) return lost();
    if (raw == nullptr) {
      if (++nulls > 2) return lost();
      continue;
    }
    const bool synced = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
    PQclear(raw);
    if (synced) break;
  }
  if (!PQexitPipelineMode(conn_) || PQstatus(conn_) == CONNECTION_BAD) return lost();
  return kOk;
}

bool Connection::FlushAll(long long deadlineMs) {
  for (int pending; (pending = PQflush(conn_)) != 0;) {
    if (pending < 0 || !WaitFor(POLLIN | POLLOUT, deadlineMs)) return false;
    if (!PQconsumeInput(conn_)) return false;
  }
  return true;
}

int Connection::CopyIn(const std::string& sql) {
  if (Broken()) return kIoError;
  if (copying_) return kLocked;
  const long long deadline = Deadline();
  if (!PQsendQuery(conn_, sql.c_str()) || !FlushAll(deadline)) {
    NoteLost(conn_);
    broken_ = true;
    return kIoError;
  }
  while (PQisBusy(conn_)) {
    if (!WaitFor(POLLIN, deadline) || !PQconsumeInput(conn_)) {
      NoteLost(conn_);
      broken_ = true;
      return kIoError;
    }
  }
  Result result(PQgetResult(conn_));
  if (PQresultStatus(result.get()) == PGRES_COPY_IN) {
    // Rows go out without waiting for the socket, so that each wait is ours
    // and bounded.
    if (PQsetnonblocking(conn_, 1) != 0) {
      broken_ = true;
      return kIoError;
    }
    copying_ = true;
    return kOk;
  }
  // Refused: the status of the refusal, after the rest of the answer.
  const int status = Refused(result.get());
  Result rest;
  Finish(1, rest);
  return status;
}

int Connection::CopyData(std::string_view bytes) {
  if (Broken()) return kIoError;
  if (!copying_) return kNoCurrentRecord;
  // libpq would keep in memory whatever the socket does not take at once:
  // each piece is sent whole before the next, so that memory stays flat.
  // A row the server refused does not stop it reading the rest (it says
  // why at the end), so waiting here never deadlocks.
  const long long deadline = Deadline();
  if (PQputCopyData(conn_, bytes.data(), static_cast<int>(bytes.size())) == 1 && FlushAll(deadline)) return kOk;
  NoteLost(conn_);
  copying_ = false;
  broken_ = true;
  return kIoError;
}

int Connection::CopyEnd(bool abandon) {
  if (!copying_) return kNoCurrentRecord;
  copying_ = false;
  if (Broken()) return kIoError;
  const long long deadline = Deadline();
  int ended = 0;
  while ((ended = PQputCopyEnd(conn_, abandon ? "abandoned" : nullptr)) == 0) {
    if (!WaitFor(POLLIN | POLLOUT, deadline) || !PQconsumeInput(conn_)) {
      ended = -1;
      break;
    }
  }
  const bool flushed = ended == 1 && FlushAll(deadline);
  PQsetnonblocking(conn_, 0);
  if (!flushed) {
    NoteLost(conn_);
    broken_ = true;
    return kIoError;
  }
  Result result;
  return Finish(1, result);
}

int Connection::Finish(int sent, Result& out) {
  const long long deadline = Deadline();
  const auto lost = [&] {
    // Whatever the server did, this connection cannot be trusted again.
    NoteLost(conn_);
    broken_ = true;
    return kIoError;
  };
  if (!sent) return lost();
  // Send what libpq could not write at once, then read until the whole
  // answer is in.
  if (!FlushAll(deadline)) return lost();
  while (PQisBusy(conn_)) {
    if (!WaitFor(POLLIN, deadline) || !PQconsumeInput(conn_)) return lost();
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
    if (PQisBusy(conn_) && (!WaitFor(POLLIN, deadline) || !PQconsumeInput(conn_))) return lost();
  }
  if (PQstatus(conn_) == CONNECTION_BAD) return lost();
  return status;
}

}  // namespace rm::pg

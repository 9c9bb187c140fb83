// Connecting: each host of a name in turn, trying again while no server
// takes writes, then the session's own settings.
#include "platform/recordmanager/postgres/pg_connection.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/recordmanager/postgres/pg_hosts.h"
#include "platform/recordmanager/postgres/pg_refusal.h"
#include "platform/recordmanager/postgres/pg_status.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

// Settings of every session, its first exchange once connected, over
// whatever the server, the role, the name's `options` or PGOPTIONS set.
// The search path is pg_catalog alone, so that nothing another role planted
// in a schema it may create in (public) stands in for a built-in and runs
// with this session's rights; pg_temp goes last, or it would be searched
// first for tables (keyed_file_sql.h says how the statements name things).
// Then the lock wait, the server's bound on a statement, and commits that
// are on disk when they return.
constexpr const char* kSessionSettings =
    "SET search_path = pg_catalog, pg_temp; "
    "SET lock_timeout = '5s'; SET statement_timeout = '15s'; "
    "SET idle_in_transaction_session_timeout = '60s'; SET synchronous_commit = on; "
    "SET default_transaction_isolation = 'read committed'";

// Whether one host's failed attempt may succeed a moment later: the server
// could not be reached, was starting up or shutting down, or took no writes
// (a standby the engine has not yet promoted). What the server or libpq
// refused for good (a certificate, a host name unknown, an access rule, a
// password, a role, a database, no connection slot left) fails at once.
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

// The name's own connect_timeout, in seconds, when it sets one.
long long NamedConnectSeconds(const std::string& connection) {
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), nullptr);
  long long seconds = 0;
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o)
    if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val != nullptr) seconds = std::atoll(o->val);
  PQconninfoFree(options);
  return seconds;
}

}  // namespace

int WaitBoundSeconds(const std::string& connection, int namedWait) {
  if (namedWait > 0) return namedWait;
  const long long named = NamedConnectSeconds(connection);
  return named > 0 && named < kDefaultWaitSeconds ? static_cast<int>(named) : kDefaultWaitSeconds;
}

int Connection::Open(const std::string& connection, long long deadlineMs) {
  const long long started = MonotonicMs();
  if (deadlineMs == 0) deadlineMs = started + WaitBoundSeconds(connection, 0) * 1000LL;
  // Outside a call (a keyed file being made) the connecting is told as a
  // call of its own.
  const bool ownNotices = !notices_.Begun();
  if (ownNotices) notices_.Begin(started, static_cast<int>((deadlineMs - started + 999) / 1000));
  // A short pause between attempts, growing: a standby's promotion takes
  // seconds, a server's restart as long.
  int status = kIoError;
  for (long long pauseMs = 200;; pauseMs = std::min(pauseMs * 2, 1000LL)) {
    bool again = false;
    status = OpenOnce(connection, deadlineMs, again);
    const long long now = MonotonicMs();
    if (status == kOk || !again || now >= deadlineMs) break;
    notices_.Waiting(WaitingFor::kServerTakingWrites, now);
    // The last attempt comes at the bound itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(pauseMs, deadlineMs - now)));
    notices_.Waiting(WaitingFor::kServerTakingWrites, MonotonicMs());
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
    const long long hostDeadline = std::min(deadline, MonotonicMs() + hostMs);
    std::string failure;
    if (OpenHost(host, hostDeadline, failure) == kOk) return kOk;
    failures += failure;
    if (MonotonicMs() >= deadline) break;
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


}  // namespace rm::pg

// Connecting: the hosts of a name raced, each tried again while no server
// takes writes, then the session's own settings.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/recordmanager/postgres/pg_connection.h"
#include "platform/recordmanager/postgres/pg_dialing.h"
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
  const int status = Race(connection, deadlineMs);
  if (ownNotices) notices_.End();
  return status;
}

namespace {

// One host of the name in the race: its attempt under way, or when it is
// tried again.
struct Contender {
  const HostAttempt* host = nullptr;
  Dialing dialing;
  long long startAt = 0;   // when its next attempt starts
  long long giveUpAt = 0;  // when the attempt under way is given up
  long long pauseMs = 200;
  std::string failure;   // its last attempt's words
  bool lasting = false;  // refused in a way trying again cannot change
  bool tried = false;
};

// A host is tried alone for this long before the next joins in: long enough
// for a server that answers to be connected, short enough that a host that
// does not answer holds nobody up.
constexpr long long kHeadStartMs = 500;

}  // namespace

int Connection::Race(const std::string& connection, long long deadline) {
  Close();
  // Each host of the name has its own bound, the name's connect_timeout (ours
  // when it sets none), so that a host that took the connection and fell
  // silent is given up in time to be tried again (pg_hosts.h).
  const long long named = NamedConnectSeconds(connection);
  const long long hostMs = (named > 0 ? std::max(named, 2LL) : kHostSeconds) * 1000LL;
  std::vector<HostAttempt> hosts = HostAttempts(connection);
  if (hosts.empty()) hosts.push_back({{"dbname"}, {connection}, ""});  // libpq says why it cannot read it
  std::vector<Contender> field(hosts.size());
  const long long begun = MonotonicMs();
  for (std::size_t i = 0; i < field.size(); ++i) {
    field[i].host = &hosts[i];
    field[i].startAt = begun + static_cast<long long>(i) * kHeadStartMs;
  }
  // Whether trying again may help; a host that failed lets the hosts after
  // it start at once. A pause between a host's attempts, growing: a
  // standby's promotion takes seconds, a server's restart as long.
  bool refused = false;
  const auto failed = [&](Contender& c, long long now) {
    c.dialing.Drop();
    if (StatusFromRefusal(c.failure) != kIoError) refused = true;
    c.lasting = !WorthTryingAgain(c.failure);
    c.startAt = now + c.pauseMs;
    c.pauseMs = std::min(c.pauseMs * 2, 1000LL);
    for (Contender& next : field)
      if (!next.tried) next.startAt = std::min(next.startAt, now);
  };
  const auto receiver = [](void* self, const PGresult* notice) {
    // The server's farewell (a FATAL: shut down, session ended) marks the
    // connection lost at once, before the socket's end is seen.
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity != nullptr && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0))
      static_cast<Connection*>(self)->broken_ = true;
  };
  std::vector<pollfd> polled;
  std::vector<Contender*> polling;
  for (;;) {
    long long now = MonotonicMs();
    for (Contender& c : field) {
      if (c.lasting || c.dialing.Active() || now < c.startAt) continue;
      c.tried = true;
      c.giveUpAt = std::min(deadline, now + hostMs);
      if (c.dialing.Start(*c.host, receiver, this) == Dialing::Step::kFailed) {
        c.failure = c.dialing.Failure();
        failed(c, now);
      }
    }
    for (Contender& c : field)
      if (c.dialing.Active() && now >= c.giveUpAt) {
        c.failure = "connection to server at " + c.host->where + " failed: no answer in time\n";
        failed(c, now);
      }
    const bool alive = std::any_of(field.begin(), field.end(), [](const Contender& c) { return !c.lasting; });
    if (refused || !alive || now >= deadline) break;
    notices_.Waiting(WaitingFor::kServerTakingWrites, now);
    // Woken by any attempt's socket, the next host due, an attempt's bound,
    // the call's bound or the next notice.
    long long wake = deadline;
    polled.clear();
    polling.clear();
    for (Contender& c : field) {
      if (c.dialing.Active()) {
        polled.push_back(c.dialing.Want());
        polling.push_back(&c);
        wake = std::min(wake, c.giveUpAt);
      } else if (!c.lasting) {
        wake = std::min(wake, c.startAt);
      }
    }
    if (const long long notice = notices_.NextMs(); notice > now) wake = std::min(wake, notice);
    const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(std::max(wake - now, 0LL)));
    if (ready < 0 && errno != EINTR) break;
    now = MonotonicMs();
    for (std::size_t i = 0; ready > 0 && i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      Contender& c = *polling[i];
      const Dialing::Step step = c.dialing.Advance();
      if (step == Dialing::Step::kConnected) {
        // The first host to take the connection wins; the others' attempts end.
        conn_ = c.dialing.Take();
        host_ = *c.host;
        connectedMs_ = MonotonicMs();
        field.clear();
        broken_ = false;
        ClearRefusal();
        PQsetErrorVerbosity(conn_, PQERRORS_DEFAULT);
        return Script(kSessionSettings);
      }
      if (step == Dialing::Step::kFailed) {
        c.failure = c.dialing.Failure();
        failed(c, now);
      }
    }
  }
  // libpq's message for a name of several hosts: each host's failure in turn.
  std::string failures;
  for (const Contender& c : field) failures += c.failure;
  NoteRefusal(failures);
  return StatusFromRefusal(failures);
}

}  // namespace rm::pg

// Owners of libpq's handles, and a connection whose every exchange with the
// server ends within a bounded time: a call never hangs on a server that has
// gone away, it fails with kIoError and leaves the connection broken, so that
// the next call connects again.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/monotonic_clock.h"
#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/postgres/pg_hosts.h"
#include "platform/recordmanager/postgres/pg_silent_hosts.h"
#include "platform/recordmanager/postgres/pg_wait.h"

namespace rm::pg {

// How long a call keeps trying while no server takes writes (refused,
// starting up, shutting down, a standby not yet promoted, a machine that does
// not answer), unless the name says otherwise (`wait=`): long enough for a
// pair's engine to notice a lost primary and promote its standby.
inline constexpr int kDefaultWaitSeconds = 60;
// The longest one exchange with the server may take before the server is
// taken for lost (its machine gone, the network cut). The server itself gives
// up sooner on a lock (5 s, kLocked) and on a statement (15 s, kIoError), so
// this is only met when the server cannot be heard at all; a call then
// connects again within its wait bound.
inline constexpr int kExchangeSeconds = 20;
// The longest one host's attempt to connect may take before it is given up
// and tried again, unless the name's connect_timeout says otherwise.
inline constexpr int kHostSeconds = 6;
// An answer this slow in coming has the server asked, on a second
// connection, whether it still answers at all; given this long to answer
// before it is taken for silent. Far below a lock wait (5 s), and together
// well within the time a pair's engine takes to promote a standby, so that a
// station has let go of a frozen primary before the other node takes writes.
inline constexpr long long kProbeAfterMs = 2000;
inline constexpr long long kSilentAfterMs = 2000;

// The wait bound of a name: its `wait` (`namedWait`, 0 when not set); else
// the name's own connect_timeout when shorter than the default, as such a
// name has always asked an unreachable server to be reported sooner; else
// kDefaultWaitSeconds. `connection` is the name handed to libpq.
int WaitBoundSeconds(const std::string& connection, int namedWait);

// The bounds above are kept on the programs' monotonic clock.
using posix::MonotonicMs;

// A statement's result, cleared when it goes.
class Result {
 public:
  Result() = default;
  explicit Result(PGresult* result) noexcept : result_(result) {}

  PGresult* get() const noexcept { return result_.get(); }
  int Rows() const noexcept { return result_ ? PQntuples(get()) : 0; }
  std::string_view Bytes(int row, int column) const noexcept;
  // A binary int8 column.
  std::int64_t Int64(int row, int column) const noexcept;
  bool IsNull(int row, int column) const noexcept { return PQgetisnull(get(), row, column) != 0; }

 private:
  struct Clear {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
  };
  std::unique_ptr<PGresult, Clear> result_;
};

// Parameters of one statement, all sent in binary: bytea as they are, int8
// in network byte order, boolean as one byte.
class Parameters {
 public:
  // The most a statement of a keyed file binds: its update, with the new
  // bytes, each key's value and whether it takes a sequence, the id, the
  // version, the bytes as read, the author's three names and the change's
  // token.
  static constexpr int kMax = 2 * kMaxKeys + 8;

  void Clear() noexcept {
    count_ = 0;
    overflowed_ = false;
  }
  void Bytes(std::string_view bytes);
  void Int64(std::int64_t value);
  void Bool(bool value);

  int Count() const noexcept { return count_; }
  // More were added than kMax: the statement is not sent (kIoError).
  bool Overflowed() const noexcept { return overflowed_; }
  const char* const* Values() const noexcept { return values_; }
  const int* Lengths() const noexcept { return lengths_; }
  const int* Formats() const noexcept { return formats_; }

 private:
  // False, with nothing added, when the parameters are full.
  bool Room() noexcept;
  void Add(const char* data, int length);
  int count_ = 0;
  bool overflowed_ = false;
  const char* values_[kMax] = {};
  int lengths_[kMax] = {};
  int formats_[kMax] = {};
  char numbers_[kMax][8] = {};
};

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() noexcept { Close(); }

  // Connects to the server `connection` names (a libpq URI): kFileNotFound
  // for a database that does not exist, kAccessDenied when the server turns
  // the role away, kIoError when it cannot be reached. While no server that
  // takes writes can be reached (refused, starting up, shutting down, a
  // standby not yet promoted, a host that does not answer), it tries again
  // until `deadlineMs` (MonotonicMs; 0: the wait bound of `connection` from
  // now); a refusal that trying again cannot change (a certificate, an
  // unknown host name, a rule, a password, a role, a database, no connection
  // slot left) fails at once.
  int Open(const std::string& connection, long long deadlineMs = 0);
  void Close() noexcept;

  // One call of a keyed file, begun at `startedMs` and bounded by
  // `waitSeconds` from then, connecting again included: between BeginCall
  // and EndCall no exchange outlasts the call's deadline, and the program
  // hears of the wait once it lasts (pg_wait.h). Each exchange also ends
  // within kExchangeSeconds, in a call or not.
  void BeginCall(long long startedMs, int waitSeconds) noexcept {
    callDeadlineMs_ = startedMs + waitSeconds * 1000LL;
    notices_.Begin(startedMs, waitSeconds);
  }
  void EndCall() noexcept {
    callDeadlineMs_ = 0;
    notices_.End();
  }
  long long CallDeadline() const noexcept { return callDeadlineMs_; }
  // Whom the waits of this connection's calls and Opens are told to.
  void TellWaitsTo(SharedWaitObserver observer) noexcept { notices_.TellTo(std::move(observer)); }
  // Where this connection tells that its server went silent, and learns
  // that another connection found it so (pg_silent_hosts.h).
  void ShareSilenceWith(std::shared_ptr<SilentHosts> hosts) noexcept { silentHosts_ = std::move(hosts); }
  bool Broken() const noexcept { return conn_ == nullptr || broken_; }
  // Connected, and outside any transaction: fit to be used again.
  bool Idle() const noexcept { return !Broken() && PQtransactionStatus(conn_) == PQTRANS_IDLE; }
  // Reads what an idle connection has been sent without waiting: a server
  // that shut down or ended this session has said so, or closed the socket.
  // False when the connection is gone, or another connection of the store
  // found its server silent since it was made.
  bool StillThere() noexcept;

  // Runs a statement prepared on this connection; binary results. A status;
  // the rows in `out`.
  int Prepared(const char* name, const Parameters& parameters, Result& out);
  // Runs SQL with bound parameters and binary results.
  int Query(const std::string& sql, const Parameters& parameters, Result& out);
  // Runs one or more statements without parameters (schema, settings).
  int Script(const std::string& sql);

  // Runs SQL statements with bound parameters in one round trip, in order,
  // each as Query would. Answers how the exchange went; each statement's
  // status is in `statuses` (kNotRun for one skipped after an earlier one
  // failed), its rows in `results`.
  struct Statement {
    const std::string& sql;
    const Parameters& parameters;
    // The name of a statement the session has prepared from `sql`, run in
    // its place; null to send `sql` itself.
    const char* prepared = nullptr;
  };
  static constexpr int kNotRun = -1;
  int Batch(std::span<const Statement> statements, std::vector<Result>& results, std::vector<int>& statuses);

  // COPY ... FROM STDIN: CopyIn sends the statement, CopyData the rows (as
  // many bytes at a time as the caller likes), CopyEnd ends them and answers
  // the statement's status; with `abandon`, the server drops what was sent.
  // Every other call answers kLocked while a copy is in progress, and every
  // wait for the server is bounded as for any call.
  int CopyIn(const std::string& sql);
  int CopyData(std::string_view bytes);
  int CopyEnd(bool abandon = false);
  bool Copying() const noexcept { return copying_; }

 private:
  // Open's attempts: the hosts of the name raced, the first alone for a
  // moment, then each joining while those before it have not answered, each
  // tried again after a failure that trying again may mend, until one takes
  // the connection or `deadlineMs`. The status, and libpq's words for each
  // host's last failure noted (ours for a host that stayed silent).
  int Race(const std::string& connection, long long deadlineMs);
  // The end of the exchange that starts now.
  long long Deadline() const noexcept;
  // Waits until the socket is ready for `events` or `deadlineMs` passes,
  // telling the program of a long wait as it goes.
  bool WaitFor(short events, long long deadlineMs, WaitingFor what);
  // Waits for the statement just sent and collects its result; the first
  // failure decides the status.
  int Finish(int sent, Result& out);
  bool WaitFor(short events, long long deadlineMs) { return WaitFor(events, deadlineMs, WaitingFor::kAnswer); }

  // The server did not answer a probe (WaitFor): tells the store's other
  // connections; false, as the wait that gives up.
  bool WentSilent(long long nowMs);
  // Marks the connection lost mid-exchange and notes why; fails with kIoError.
  int Lose() noexcept;
  // Notes the server's error for a statement it refused; its status.
  static int Refused(const PGresult* result);
  // Sends what libpq holds, reading what comes in meanwhile, so that a
  // server answering before it has all never deadlocks with us.
  bool FlushAll(long long deadlineMs);

  PGconn* conn_ = nullptr;
  HostAttempt host_;  // the host connected to, for a probe of its server
  long long connectedMs_ = 0;
  bool silent_ = false;  // the exchange was given up because the server went silent
  std::shared_ptr<SilentHosts> silentHosts_;
  bool broken_ = false;
  bool copying_ = false;
  long long callDeadlineMs_ = 0;
  WaitNotices notices_;
};

}  // namespace rm::pg

#include "platform/recordmanager/postgres/pg_dialing.h"

#include <utility>
#include <vector>

#include "platform/recordmanager/postgres/pg_status.h"

namespace rm::pg {

Dialing::Dialing(Dialing &&other) noexcept : conn_(std::exchange(other.conn_, nullptr)), state_(other.state_) {}

Dialing &Dialing::operator=(Dialing &&other) noexcept {
  if (this != &other) {
    Drop();
    conn_ = std::exchange(other.conn_, nullptr);
    state_ = other.state_;
  }
  return *this;
}

Dialing::Step Dialing::Start(const HostAttempt &host, NoticeReceiver receiver, void *arg) {
  Drop();
  // Our defaults come before the name's parameters, so that the name's own
  // (and the environment's, which libpq reads for what is left unset)
  // override them.
  std::vector<const char *> keywords = {"connect_timeout",     "keepalives",       "keepalives_idle",
                                        "keepalives_interval", "keepalives_count", "tcp_user_timeout"};
  // An idle connection whose server went silent shows as lost within about
  // 20 s (keepalives), so that the next call connects again rather than
  // sending into it; unacknowledged data gives up after 6 s.
  std::vector<const char *> values = {"6", "1", "10", "5", "2", "6000"};
  for (std::size_t i = 0; i < host.keywords.size(); ++i) {
    keywords.push_back(host.keywords[i].c_str());
    values.push_back(host.values[i].c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // A name libpq could not read comes whole, as a connection string to expand.
  const int expand = host.where.empty() ? 1 : 0;
  conn_ = PQconnectStartParams(keywords.data(), values.data(), expand);
  if (conn_ == nullptr) return Step::kFailed;
  PQsetNoticeReceiver(
      conn_, receiver != nullptr ? receiver : +[](void *, const PGresult *) {}, arg);
  // Verbose messages carry the SQLSTATE of a refusal during the start-up,
  // which tells a missing database from a refused role.
  PQsetErrorVerbosity(conn_, PQERRORS_VERBOSE);
  state_ = PGRES_POLLING_WRITING;
  return PQstatus(conn_) == CONNECTION_BAD ? Step::kFailed : Step::kPending;
}

Dialing::Step Dialing::Advance() {
  if (conn_ == nullptr) return Step::kFailed;
  state_ = PQconnectPoll(conn_);
  if (state_ == PGRES_POLLING_OK) return Step::kConnected;
  if (state_ == PGRES_POLLING_FAILED || PQstatus(conn_) == CONNECTION_BAD) return Step::kFailed;
  return Step::kPending;
}

pollfd Dialing::Want() const noexcept {
  if (conn_ == nullptr) return {-1, 0, 0};
  return {PQsocket(conn_), static_cast<short>(state_ == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
}

bool Dialing::Heard() const noexcept {
  if (conn_ == nullptr) return false;
  switch (PQstatus(conn_)) {
    case CONNECTION_OK:
    case CONNECTION_AUTH_OK:
    case CONNECTION_SETENV:
    case CONNECTION_CHECK_WRITABLE:
    case CONNECTION_CONSUME:
    case CONNECTION_CHECK_TARGET:
    case CONNECTION_CHECK_STANDBY:
      return true;
    case CONNECTION_BAD:
      // A refusal in the server's own words carries its SQLSTATE; one of
      // the network (refused, unreachable, reset) does not.
      return !SqlStateInMessage(PQerrorMessage(conn_)).empty();
    default:
      return false;
  }
}

std::string Dialing::Failure() const {
  std::string failure = conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory";
  if (failure.empty() || failure.back() != '\n') failure += '\n';
  return failure;
}

PGconn *Dialing::Take() noexcept { return std::exchange(conn_, nullptr); }

void Dialing::Drop() noexcept {
  if (conn_ != nullptr) PQfinish(std::exchange(conn_, nullptr));
}

}  // namespace rm::pg

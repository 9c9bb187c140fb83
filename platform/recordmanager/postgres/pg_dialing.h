// One connection to one host being made step by step, so that several can be
// waited for at once: the hosts of a name raced against each other, and a
// second connection that asks whether a server still answers while an
// exchange with it waits (pg_connection.h).
#pragma once

#include <libpq-fe.h>
#include <poll.h>

#include <string>

#include "platform/recordmanager/postgres/pg_hosts.h"

namespace rm::pg {

class Dialing {
 public:
  // What the server says outside an answer while the connection is made;
  // null leaves it unheard (never libpq's default, which prints to the
  // terminal the program draws on).
  using NoticeReceiver = void (*)(void *arg, const PGresult *notice);

  Dialing() = default;
  Dialing(const Dialing &) = delete;
  Dialing &operator=(const Dialing &) = delete;
  Dialing(Dialing &&other) noexcept;
  Dialing &operator=(Dialing &&other) noexcept;
  ~Dialing() noexcept { Drop(); }

  enum class Step { kPending, kConnected, kFailed };
  // Starts to connect to `host`, our defaults under the name's parameters.
  Step Start(const HostAttempt &host, NoticeReceiver receiver = nullptr, void *arg = nullptr);
  // Takes the next step once the socket is ready for what Want() asked.
  Step Advance();
  bool Active() const noexcept { return conn_ != nullptr; }
  // The socket and what it waits for; fd -1 when not active.
  pollfd Want() const noexcept;
  // The server has answered the start-up: its authentication is done, or it
  // refused with words of its own. A server whose processes are stopped,
  // or cut off by the network, never gets this far.
  bool Heard() const noexcept;
  // libpq's words for a failed attempt, ending in a newline.
  std::string Failure() const;
  // The connection made, now the caller's to finish.
  PGconn *Take() noexcept;
  void Drop() noexcept;

 private:
  PGconn *conn_ = nullptr;
  PostgresPollingStatusType state_ = PGRES_POLLING_WRITING;
};

}  // namespace rm::pg

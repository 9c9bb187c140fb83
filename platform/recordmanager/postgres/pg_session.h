// A connection to a server and what it has prepared, kept by the store that
// made it for as long as the store lives. A station closes its address file
// around every lookup window and on every return to the menu: connecting and
// preparing anew at each Open would cost the server a process start and a
// parse of every statement each time. A keyed file closed hands its session
// back to its store's pool; the next Open on the same server (the same
// connection string) takes it again.
//
// A session is held by one open keyed file at a time, so that one file's
// load (its transaction, a COPY in progress) never meets another file's
// calls on the same connection.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/postgres/pg_connection.h"

namespace rm::pg {

// The statements a session has prepared: those of one keyed file, as they
// were made for its definition then; its reads always, its changes once a
// change was made.
struct PreparedFile {
  std::string file;
  FileDefinition definition;
  bool changes = false;
  bool tokens = false;  // the changes carry a token (pg_statements.h)
  bool operator==(const PreparedFile&) const = default;
};

struct Session {
  Connection connection;
  std::optional<PreparedFile> prepared;
};

// The idle sessions of one store (one record manager's), by server. The
// store and each keyed file it opened share it, so that a file outliving
// its store still has somewhere to hand its session back. Used from one
// thread at a time, as its record manager is.
class SessionPool {
 public:
  // Every session made tells its calls' waits to `waits`, and shares with
  // the others what it finds of a silent server.
  explicit SessionPool(SharedWaitObserver waits) : waits_(std::move(waits)) {}
  SessionPool(const SessionPool&) = delete;
  SessionPool& operator=(const SessionPool&) = delete;

  // An idle session to the server `connection` names that is still there,
  // or a new one, connected (trying until `deadlineMs` as Connection::Open
  // does). A status of Connection::Open; `reused` tells which.
  int Take(const std::string& connection, std::unique_ptr<Session>& session, bool& reused, long long deadlineMs = 0);
  // Hands a session back for the next Open. One that is broken or left
  // inside a transaction is closed instead, and so is one beyond the few
  // kept.
  void Return(const std::string& connection, std::unique_ptr<Session> session) noexcept;

 private:
  SharedWaitObserver waits_;
  std::shared_ptr<SilentHosts> silentHosts_ = std::make_shared<SilentHosts>();
  std::map<std::string, std::vector<std::unique_ptr<Session>>> idle_;
};

}  // namespace rm::pg

#include "platform/recordmanager/postgres/pg_session.h"

#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

// A station needs one; a process that copies between two keyed files of
// one server, two.
constexpr std::size_t kIdlePerServer = 2;

}  // namespace

int SessionPool::Take(const std::string& connection, std::unique_ptr<Session>& session, bool& reused,
                      long long deadlineMs) {
  auto& kept = idle_[connection];
  while (!kept.empty()) {
    std::unique_ptr<Session> candidate = std::move(kept.back());
    kept.pop_back();
    // A server that restarted or ended the session while it lay idle has
    // said so; such a session is dropped and a new one made.
    if (candidate->connection.StillThere()) {
      session = std::move(candidate);
      reused = true;
      return kOk;
    }
  }
  reused = false;
  auto fresh = std::make_unique<Session>();
  fresh->connection.TellWaitsTo(waits_);
  fresh->connection.ShareSilenceWith(silentHosts_);
  if (int st = fresh->connection.Open(connection, deadlineMs); st != kOk) return st;
  session = std::move(fresh);
  return kOk;
}

void SessionPool::Return(const std::string& connection, std::unique_ptr<Session> session) noexcept {
  if (!session || !session->connection.Idle()) return;
  try {
    auto& kept = idle_[connection];
    if (kept.size() < kIdlePerServer) kept.push_back(std::move(session));
  } catch (...) {
    // Not kept: the session closes as it goes out of scope.
  }
}

}  // namespace rm::pg

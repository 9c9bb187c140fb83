#include "platform/recordmanager/postgres/pg_session.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

// A station needs one; a process that copies between two keyed files of
// one server, two.
constexpr std::size_t kIdlePerServer = 2;

struct Idle {
  std::mutex mutex;
  std::map<std::string, std::vector<std::unique_ptr<Session>>> byServer;
};

// Never destroyed: a keyed file held by a static object may hand its session
// back during the process's exit, after any static pool would be gone. The
// idle connections end with the process.
Idle& IdleSessions() {
  static Idle* const idle = new Idle;
  return *idle;
}

}  // namespace

int TakeSession(const std::string& connection, std::unique_ptr<Session>& session, bool& reused,
                long long deadlineMs) {
  Idle& idle = IdleSessions();
  {
    std::lock_guard lock(idle.mutex);
    auto& kept = idle.byServer[connection];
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
  }
  reused = false;
  auto fresh = std::make_unique<Session>();
  if (int st = fresh->connection.Open(connection, deadlineMs); st != kOk) return st;
  session = std::move(fresh);
  return kOk;
}

void ReturnSession(const std::string& connection, std::unique_ptr<Session> session) noexcept {
  if (!session || !session->connection.Idle()) return;
  Idle& idle = IdleSessions();
  try {
    std::lock_guard lock(idle.mutex);
    auto& kept = idle.byServer[connection];
    if (kept.size() < kIdlePerServer) kept.push_back(std::move(session));
  } catch (...) {
    // Not kept: the session closes as it goes out of scope.
  }
}

}  // namespace rm::pg

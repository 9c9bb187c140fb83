// What a call tells the program while it waits for a server: nothing in its
// first second (a busy moment needs no notice), then about once a second
// what it waits for and for how long so far, and once more when it returns,
// so that a station can show the wait and take it away again. The notices
// go to the observer of the record manager whose call it is, which the
// store hands each connection it makes (backend.h's SharedWaitObserver).
#pragma once

#include "platform/recordmanager/backend.h"

namespace rm::pg {

// What a call waits for; the values of record_manager.h's WaitNotice::For.
enum class WaitingFor : int { kServerTakingWrites = 0, kAnswer = 1 };

// The notices of one call.
class WaitNotices {
 public:
  static constexpr long long kQuietMs = 1000;  // waits this short are not told
  static constexpr long long kTickMs = 1000;

  // Whom the notices go to; none until set.
  void TellTo(SharedWaitObserver observer) noexcept { observer_ = std::move(observer); }
  void Begin(long long startedMs, int boundSeconds) noexcept;
  bool Begun() const noexcept { return startedMs_ != 0; }
  // At every wait of the call: tells the program when another whole second
  // has gone by since the last notice.
  void Waiting(WaitingFor what, long long nowMs) noexcept;
  // When the next notice falls due, so that a wait can wake for it; 0
  // outside a call.
  long long NextMs() const noexcept;
  // The call returns: the program hears that the wait is over, if it heard
  // of it at all.
  void End() noexcept;

 private:
  void Tell(WaitingFor what, int seconds, bool ended) const noexcept;
  SharedWaitObserver observer_;
  long long startedMs_ = 0;
  int boundSeconds_ = 0;
  int toldSeconds_ = 0;  // 0 until the first notice
  WaitingFor told_ = WaitingFor::kServerTakingWrites;
};

}  // namespace rm::pg

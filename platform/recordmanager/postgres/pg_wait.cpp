#include "platform/recordmanager/postgres/pg_wait.h"

namespace rm::pg {
namespace {

// Set once when the module is loaded, before any call; calls come from one
// thread at a time.
WaitRelay relay = nullptr;

}  // namespace

void SetWaitRelay(WaitRelay r) noexcept { relay = r; }

void WaitNotices::Begin(long long startedMs, int boundSeconds) noexcept {
  startedMs_ = startedMs;
  boundSeconds_ = boundSeconds;
  toldSeconds_ = 0;
}

void WaitNotices::Waiting(WaitingFor what, long long nowMs) noexcept {
  // A wait that has reached its bound is over: the call returns now.
  if (!Begun() || nowMs - startedMs_ < kQuietMs || nowMs >= startedMs_ + boundSeconds_ * 1000LL) return;
  const int seconds = static_cast<int>((nowMs - startedMs_) / kTickMs);
  if (seconds == toldSeconds_ && what == told_) return;
  toldSeconds_ = seconds;
  told_ = what;
  if (relay != nullptr) relay(static_cast<int>(what), seconds, boundSeconds_, 0);
}

long long WaitNotices::NextMs() const noexcept {
  if (!Begun()) return 0;
  const long long next = startedMs_ + (toldSeconds_ + 1) * kTickMs;
  return next < startedMs_ + kQuietMs ? startedMs_ + kQuietMs : next;
}

void WaitNotices::End() noexcept {
  if (Begun() && toldSeconds_ > 0 && relay != nullptr)
    relay(static_cast<int>(told_), toldSeconds_, boundSeconds_, 1);
  startedMs_ = 0;
  toldSeconds_ = 0;
}

}  // namespace rm::pg

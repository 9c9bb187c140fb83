#include "platform/recordmanager/postgres/pg_wait.h"

namespace rm::pg {

void WaitNotices::Tell(WaitingFor what, int seconds, bool ended) const noexcept {
  if (!observer_ || !*observer_) return;
  WaitNotice notice;
  notice.what = what == WaitingFor::kAnswer ? WaitNotice::For::kAnswer : WaitNotice::For::kServerTakingWrites;
  notice.seconds = seconds;
  notice.boundSeconds = boundSeconds_;
  notice.ended = ended;
  // A program's display must never turn a call into a failure: what the
  // observer throws goes no further than here.
  try {
    (*observer_)(notice);
  } catch (...) {
  }
}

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
  Tell(what, seconds, false);
}

long long WaitNotices::NextMs() const noexcept {
  if (!Begun()) return 0;
  const long long next = startedMs_ + (toldSeconds_ + 1) * kTickMs;
  return next < startedMs_ + kQuietMs ? startedMs_ + kQuietMs : next;
}

void WaitNotices::End() noexcept {
  if (Begun() && toldSeconds_ > 0) Tell(told_, toldSeconds_, true);
  startedMs_ = 0;
  toldSeconds_ = 0;
}

}  // namespace rm::pg

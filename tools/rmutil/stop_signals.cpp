#include "tools/rmutil/stop_signals.h"

#include <signal.h>

#include "platform/posix/removed_on_stop.h"

namespace rmutil {
namespace {

void (*volatile gHook)() = nullptr;

void OnStopSignal(int signal) {
  posix::RemoveOnStop();
  if (void (*hook)() = gHook) hook();
  // The handler was reset to the default on entry (SA_RESETHAND): the
  // program now ends by the signal, as it would have without a handler, so
  // that the shell and a parent see how it ended.
  ::raise(signal);
}

}  // namespace

void HandleStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int s : posix::kStopSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int s : posix::kStopSignals) {
    struct sigaction old {};
    // A signal ignored by whoever started rmutil (nohup) stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

void SetStopHook(void (*hook)()) {
  posix::StopSignalsHeld held;
  gHook = hook;
}

}  // namespace rmutil

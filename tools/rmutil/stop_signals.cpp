#include "tools/rmutil/stop_signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace rmutil {
namespace {

// The handler may not allocate: names live in fixed slots, each marked in
// use only once it is complete.
constexpr int kSlots = 8;
struct Slot {
  char path[PATH_MAX];
  volatile sig_atomic_t used;
};
std::array<Slot, kSlots> gSlots{};
void (*volatile gHook)() = nullptr;

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// Keeps the stop signals away while the slots change.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kStopSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

void OnStopSignal(int signal) {
  const int savedErrno = errno;
  // The files first, then the folders they emptied.
  for (Slot& slot : gSlots)
    if (slot.used) ::unlink(slot.path);
  for (Slot& slot : gSlots)
    if (slot.used) ::rmdir(slot.path);
  if (void (*hook)() = gHook) hook();
  errno = savedErrno;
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
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int s : kStopSignals) {
    struct sigaction old {};
    // A signal ignored by whoever started rmutil (nohup) stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

RemovedIfStopped::RemovedIfStopped(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  SignalsHeld held;
  for (int i = 0; i < kSlots; ++i) {
    if (gSlots[static_cast<std::size_t>(i)].used) continue;
    Slot& slot = gSlots[static_cast<std::size_t>(i)];
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used = 1;
    slot_ = i;
    return;
  }
}

RemovedIfStopped::~RemovedIfStopped() {
  if (slot_ < 0) return;
  SignalsHeld held;
  gSlots[static_cast<std::size_t>(slot_)].used = 0;
}

void SetStopHook(void (*hook)()) {
  SignalsHeld held;
  gHook = hook;
}

}  // namespace rmutil

#include "platform/terminal/curses_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>

namespace term {
namespace {

// The signals whose default action ends the process and that can be caught.
// SIGKILL and SIGSTOP cannot be; SIGCHLD, SIGCONT, SIGURG and SIGWINCH are
// ignored by default; SIGTSTP, SIGTTIN and SIGTTOU stop, and curses hands the
// terminal back around those itself. The real-time signals, which also end the
// process by default, are added at run time (SIGRTMIN is not a constant).
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1,
    SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
    SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

bool EndsByDefault(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return true;
  return std::find(std::begin(kEndingSignals), std::end(kEndingSignals), sig) != std::end(kEndingSignals);
}

// State read by the signal handler: plain data, set up before it is armed.
volatile sig_atomic_t g_armed = 0;
int g_fd = -1;
bool g_haveModes = false;
struct termios g_modes;
char g_reset[512];
std::size_t g_resetLength = 0;

// The actions replaced, by signal number, to be put back when disarmed.
struct sigaction g_previous[NSIG];
bool g_replaced[NSIG] = {};
std::terminate_handler g_previousTerminate = nullptr;
bool g_atExitRegistered = false;

extern "C" void OnEndingSignal(int sig) {
  RestoreTerminalNow();
  _exit(128 + sig);
}

[[noreturn]] void OnTerminate() {
  RestoreTerminalNow();
  if (g_previousTerminate != nullptr) g_previousTerminate();
  std::abort();
}

extern "C" void OnExit() { RestoreTerminalNow(); }

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more to do
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void ArmTerminalRestore(int fd) {
  g_fd = fd;
  g_haveModes = tcgetattr(fd, &g_modes) == 0;
  g_resetLength = 0;

  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigfillset(&action.sa_mask);  // nothing else runs while the terminal is put back
  for (int sig = 1; sig < NSIG; ++sig) {
    if (EndsByDefault(sig)) g_replaced[sig] = sigaction(sig, &action, &g_previous[sig]) == 0;
  }
  g_previousTerminate = std::set_terminate(OnTerminate);
  if (!g_atExitRegistered) g_atExitRegistered = std::atexit(OnExit) == 0;
  g_armed = 1;
}

void SetTerminalResetSequence(std::string_view bytes) {
  g_resetLength = std::min(bytes.size(), sizeof g_reset);
  std::copy_n(bytes.data(), g_resetLength, g_reset);
}

void DisarmTerminalRestore() noexcept {
  if (!g_armed) return;
  g_armed = 0;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_replaced[sig]) sigaction(sig, &g_previous[sig], nullptr);
    g_replaced[sig] = false;
  }
  std::set_terminate(g_previousTerminate);
  g_previousTerminate = nullptr;
}

void RestoreTerminalNow() noexcept {
  if (!g_armed) return;
  g_armed = 0;
  WriteAll(g_fd, g_reset, g_resetLength);
  if (g_haveModes) tcsetattr(g_fd, TCSANOW, &g_modes);
}

}  // namespace term

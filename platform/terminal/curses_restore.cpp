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

constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGINT};

// State read by the signal handler: plain data, set up before it is armed.
volatile sig_atomic_t g_armed = 0;
int g_fd = -1;
bool g_haveModes = false;
struct termios g_modes;
char g_reset[512];
std::size_t g_resetLength = 0;

struct sigaction g_previous[std::size(kSignals)];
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
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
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
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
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

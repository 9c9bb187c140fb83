#include "tools/rmutil/progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/removed_on_stop.h"
#include "tools/rmutil/stop_signals.h"

namespace rmutil {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr int kColumnsUnknown = 80;

ProgressMode gMode = ProgressMode::kAuto;

// What clears the line shown, for the stop signals' handler, which may not
// allocate: kept up to date at each draw, empty when no line is shown.
char gClear[512];
volatile sig_atomic_t gClearLength = 0;
volatile sig_atomic_t gResized = 0;

void WriteAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void ClearOnStop() {
  if (gClearLength > 0) WriteAll(gClear, static_cast<std::size_t>(gClearLength));
}

void OnResize(int) { gResized = 1; }

int Columns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kColumnsUnknown;
}

// RMUTIL_PROGRESS_DELAY, in seconds, says how long a command runs before
// the line shows; a second unless set.
Clock::duration Delay() {
  const char* text = std::getenv("RMUTIL_PROGRESS_DELAY");
  if (text == nullptr || *text == '\0') return std::chrono::seconds(1);
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (*end != '\0' || !(seconds >= 0) || seconds > 1e6) return std::chrono::seconds(1);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Bytes(double bytes) {
  if (bytes < 1024.0 * 1024) return Format("%.1f KiB", bytes / 1024);
  if (bytes < 1024.0 * 1024 * 1024) return Format("%.1f MiB", bytes / (1024.0 * 1024));
  return Format("%.2f GiB", bytes / (1024.0 * 1024 * 1024));
}

std::string Duration(double seconds) {
  const auto s = static_cast<long>(seconds);
  if (s < 60) return std::to_string(s) + " s";
  char text[32];
  if (s < 3600) std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace

void SetProgressMode(ProgressMode mode) { gMode = mode; }

Progress::Progress(std::string command, std::string unit, bool writesOutput)
    : command_(std::move(command)), unit_(std::move(unit)), start_(Clock::now()), delay_(Delay()) {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  const bool outputOnTerminal = writesOutput && ::isatty(STDOUT_FILENO) == 1;
  on_ = gMode == ProgressMode::kOn || (gMode == ProgressMode::kAuto && terminal && !outputOnTerminal);
  const char* term = std::getenv("TERM");
  terminal_ = terminal && (term == nullptr || std::strcmp(term, "dumb") != 0);
  if (!on_ || !terminal) return;
  // A resize redraws the line at once, at the new width. SA_RESTART: a read
  // or write under way goes on rather than failing.
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

Progress::~Progress() {
  StopTicking();
  if (shown_ && !finished_) Clear();
}

void Progress::SetInput(std::FILE* in) {
  struct stat info {};
  if (::fstat(::fileno(in), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;
  input_ = in;
  inputSize_ = static_cast<std::uint64_t>(info.st_size);
}

void Progress::Tick() {
  const Clock::time_point now = Clock::now();
  if (now - start_ < delay_) return;
  if (shown_ && now - lastDraw_ < kRedrawEvery && !gResized) return;
  Draw(false);
}

std::string Progress::Body(double seconds, bool final) const {
  const double done = static_cast<double>(done_);
  const std::string count = std::to_string(done_) + " " + unit_;
  std::string read;  // how far through the input, when it is a file
  double fraction = -1;
  if (input_ != nullptr) {
    const off_t at = ::ftello(input_);
    if (at >= 0) {
      const double position = std::min(static_cast<double>(at), static_cast<double>(inputSize_));
      fraction = position / static_cast<double>(inputSize_);
      read = Bytes(position) + "/" + Bytes(static_cast<double>(inputSize_));
    }
  } else if (total_ > 0) {
    fraction = std::min(1.0, done / static_cast<double>(total_));
  }
  if (final) {
    return command_ + ": " + count + (input_ != nullptr ? " (" + Bytes(static_cast<double>(inputSize_)) + ")" : "") +
           ", done in " + Format("%.1f s", seconds);
  }
  if (done_ == 0 && fraction <= 0) return command_ + ": working, " + Duration(seconds);
  // "45% (12.1 MiB/27.0 MiB), 450000 records" of an input file,
  // "45% (450000/1000000 records)" of a known total, or the count alone.
  std::string body = command_ + ": ";
  if (fraction < 0) body += count;
  else if (input_ != nullptr) body += Format("%.0f%%", fraction * 100) + " (" + read + "), " + count;
  else body += Format("%.0f%%", fraction * 100) + " (" + std::to_string(done_) + "/" + std::to_string(total_) + " " +
               unit_ + ")";
  if (seconds > 0) body += ", " + Format("%.0f", done / seconds) + " " + unit_ + "/s";
  if (fraction > 0 && fraction < 1 && seconds > 0)
    body += ", " + Duration(seconds * (1 - fraction) / fraction) + " left";
  return body;
}

void Progress::Draw(bool final) {
  const Clock::time_point now = Clock::now();
  lastDraw_ = now;
  gResized = 0;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = Body(seconds, final);
  // The last column stays free: a line that fills it wraps on some terminals.
  line.resize(std::min(line.size(), static_cast<std::size_t>(std::max(Columns() - 1, 1))));

  std::string out = "\r" + line;
  if (terminal_) out += "\x1b[K";
  else if (lastLength_ > line.size()) out.append(lastLength_ - line.size(), ' ');
  if (final) out += "\n";

  // While the bytes go out, a stop signal clears what may be half written.
  gClearLength = 0;
  WriteAll(out.data(), out.size());
  lastLength_ = line.size();
  shown_ = true;
  if (final) {
    SetStopHook(nullptr);
    return;
  }
  std::string clear = terminal_ ? std::string("\r\x1b[K") : "\r" + std::string(lastLength_, ' ') + "\r";
  clear.resize(std::min(clear.size(), sizeof gClear));
  std::memcpy(gClear, clear.data(), clear.size());
  gClearLength = static_cast<sig_atomic_t>(clear.size());
  SetStopHook(ClearOnStop);
}

void Progress::Clear() {
  gClearLength = 0;
  SetStopHook(nullptr);
  const std::string clear = terminal_ ? std::string("\r\x1b[K") : "\r" + std::string(lastLength_, ' ') + "\r";
  WriteAll(clear.data(), clear.size());
  shown_ = false;
}

void Progress::KeepTime() {
  if (!on_ || ticking_) return;
  ticking_ = true;
  // Started with the stop signals held, which it keeps: they go to the main
  // thread, whose holding them then keeps them away altogether.
  posix::StopSignalsHeld held;
  ticker_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(drawing_);
    while (!stop_.wait_for(lock, kRedrawEvery, [this] { return !ticking_; })) Tick();
  });
}

void Progress::StopTicking() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(drawing_);
    ticking_ = false;
  }
  stop_.notify_all();
  ticker_.join();
}

void Progress::Finish(std::uint64_t done) {
  StopTicking();
  done_ = done;
  Finish();
}

void Progress::Finish() {
  StopTicking();
  finished_ = true;
  if (on_ && shown_) Draw(true);
}

}  // namespace rmutil

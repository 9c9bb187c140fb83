#include "bench/stations/station.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/file_bytes.h"

namespace stations {

void Station::Start() {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  // Every other station's program would otherwise inherit both ends of this
  // terminal: a thousand stations, a thousand terminals held open in each.
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::setpriority(PRIO_PROCESS, 0, 0);  // not the driver's
    ::setenv("SUITE_CONTEXT", context_.c_str(), 1);
    ::execl(na_.c_str(), na_.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Kept open here to see how much of the keys the program has not read yet.
  slave_ = slave;
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
  pending_ = true;
  measured_ = false;
  answering_ = false;
  kind_ = kOther;  // its start-up, not the key that ended the last program
  sent_ = Clock::now();
  lastOutput_ = sent_;
  steps_.clear();
  next_ = 0;
}

void Station::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

bool Station::Drain() {
  char buffer[65536];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      screen_.append(buffer, static_cast<std::size_t>(n));
      if (screen_.size() > 8192) screen_.erase(0, screen_.size() - 4096);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (any) {
      lastOutput_ = Clock::now();
      answering_ = true;
    }
    return !(n == 0 || (n < 0 && errno != EAGAIN));
  }
}

bool Station::Settled() const {
  // A key reaches the program's side of the terminal a moment after it is
  // written here, so a program still blocked in its read may not have seen
  // it yet: its answer must have begun. Every key the stations type draws
  // something; one that did not would count after half a second.
  if (!answering_ && Clock::now() - sent_ < std::chrono::milliseconds(500)) return false;
  int bytes = 0;
  if (::ioctl(master_, FIONREAD, &bytes) != 0 || bytes > 0) return false;
  if (::ioctl(slave_, FIONREAD, &bytes) != 0 || bytes > 0) return false;
  const std::string call = ReadBytes("/proc/" + std::to_string(pid_) + "/syscall");
  // read(0, ...) blocked: "0 0x0 ..."
  return call.rfind("0 0x0 ", 0) == 0;
}

std::string Station::Program() const {
  std::string comm = ReadBytes("/proc/" + std::to_string(pid_) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

std::string Station::ContextStatus() const {
  const std::string text = ReadBytes(context_);
  const std::size_t at = text.find("\"FileStatus\"");
  if (at == std::string::npos) return "?";
  std::size_t p = text.find(':', at) + 1;
  while (p < text.size() && (text[p] == ' ' || text[p] == '"')) ++p;
  std::size_t end = p;
  while (end < text.size() && text[end] != ',' && text[end] != '"' && text[end] != '}' && text[end] != '\n') ++end;
  return text.substr(p, end - p);
}

void Station::PlanCycle(bool windowOnly) {
  const int what = windowOnly ? 1 : static_cast<int>(random_() % 10);
  const std::string number = std::to_string(1 + random_() % static_cast<unsigned>(records_));
  customer_ = number;
  const auto type = [&](const std::string& text) {
    for (char c : text) steps_.push_back({std::string(1, c), kOther, true});
  };
  if (what == 0) {
    steps_.push_back({"3", kEnterActivity, false});
    type(number);
    for (int i = 0; i < 4; ++i) steps_.push_back({kEnter, kInquiryStep, false});
    steps_.push_back({kEsc, kOther, false});
    steps_.push_back({kEsc, kOther, false});
  } else if (what == 1) {
    steps_.push_back({"2", kEnterActivity, false});
    steps_.push_back({kF10Bytes, kF10, false});
    for (int i = 0; i < 3; ++i) steps_.push_back({kPgDnBytes, kPgDn, false});
    steps_.push_back({kEsc, kLeaveWindow, false});
    steps_.push_back({kEsc, kOther, false});
  } else {
    steps_.push_back({"2", kEnterActivity, false});
    type(number);
    steps_.push_back({kEnter, kRead, false});
    std::string name;
    for (int i = 0; i < 8; ++i) name += static_cast<char>('A' + random_() % 26);
    type(name);
    steps_.push_back({kEsc, kOther, false});
    steps_.push_back({kEnter, kConfirm, false});
    steps_.push_back({kEsc, kOther, false});
  }
}

void Station::Plan(std::vector<Step> steps) {
  steps_ = std::move(steps);
  next_ = 0;
}

void Station::SendNext(bool measured) {
  const Step& step = steps_[next_++];
  sent_ = Clock::now();
  lastOutput_ = sent_;
  kind_ = step.kind;
  measured_ = measured;
  answering_ = false;
  pending_ = true;
  [[maybe_unused]] const ssize_t n = ::write(master_, step.bytes.data(), step.bytes.size());
}

Clock::duration Station::Think(bool burst) {
  if (burst || !HasNext()) return burst ? Clock::duration{} : std::chrono::milliseconds(500 + random_() % 1000);
  const bool typed = steps_[next_].typed;
  return std::chrono::milliseconds(typed ? 100 + random_() % 100 : 500 + random_() % 1000);
}

}  // namespace stations

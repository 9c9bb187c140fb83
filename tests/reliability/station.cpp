/*
 * Runs the headless program as a child process over two pipes and turns its output into lines the
 * tests can wait on. The constructor spawns it, Send writes key lines to its input, and ReadLine
 * gathers output in buffer_ under a deadline. As each WAIT or TRANSFER line passes, ReadLine
 * records it; AwaitWait, Press, Drain and Transcript all build on that. Finish or Kill reaps the
 * child once, setting pid_ to -1 and keeping exitStatus_, so that afterwards the destructor only
 * closes descriptors.
 */
#include "tests/reliability/station.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "platform/posix/monotonic_clock.h"

// Handed to posix_spawn so the child gets the test process's environment.
extern char** environ;

namespace reliability {

const std::string& HeadlessPath() {
  // Built on the first call from the NA_HEADLESS_PATH macro, then returned by reference.
  static const std::string path = NA_HEADLESS_PATH;
  return path;
}

Station::Station(const std::vector<std::string>& argv, const std::string& errorFile) {
  // A station that dies while keys are on their way must fail the write,
  // not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 file actions give the child
  // descriptors 0 and 1 without that flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Standard error is appended, not truncated, so two stations given the same error file name
  // share one file.
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // args points into the strings of argv, which outlive the call.
  const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The child's ends are closed in the parent first, so out_ reads end of file once the child
  // exits and a write to in_ fails instead of blocking.
  in_ = in[1];
  out_ = out[0];
  if (rc != 0) {
    // Reset so that neither the destructor nor Finish treats a failed spawn as a live child.
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
}

Station::~Station() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
}

void Station::Send(const std::string& token) {
  if (in_ < 0) return;
  const std::string line = token + "\n";
  // A line is shorter than PIPE_BUF, so it goes whole or not at all. A dead
  // station's pipe answers EPIPE: what it did is read from its output.
  [[maybe_unused]] const ssize_t written = ::write(in_, line.data(), line.size());
}

bool Station::ReadLine(std::string& line, int timeoutMs) {
  const long long deadline = posix::MonotonicMs() + timeoutMs;
  for (;;) {
    // A complete line already in buffer_ is returned before any poll. Lines that were read but not
    // yet consumed therefore survive the end of the output.
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      lines_.push_back(line);
      if (line.rfind("WAIT ", 0) == 0) {
        ++waits_;
        lastWait_ = line.substr(5);
      } else if (line.rfind("TRANSFER ", 0) == 0) {
        transfer_ = line.substr(9);
      }
      return true;
    }
    if (eof_) return false;
    const long long left = deadline - posix::MonotonicMs();
    // Throws rather than returning false, so a hung program is told apart from one whose output
    // ended.
    if (left <= 0) throw std::runtime_error("no answer from the station within the time limit:\n" + Transcript());
    pollfd p{out_, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    // A poll timeout loops back to the deadline check above, which then throws.
    if (n <= 0) continue;
    char chunk[4096];
    const ssize_t got = ::read(out_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes or a read error both mark the end. Text after the last newline is never returned
    // as a line.
    if (got <= 0) {
      eof_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string Station::AwaitWait(int timeoutMs) {
  std::string line;
  while (ReadLine(line, timeoutMs)) {
    if (line.rfind("WAIT ", 0) == 0) return line.substr(5);
    // A TRANSFER or END line is returned whole, so callers can test it with rfind at position 0.
    if (line.rfind("TRANSFER ", 0) == 0 || line == "END") return line;
  }
  return "";
}

std::string Station::Press(const std::string& token) {
  Send(token);
  return AwaitWait();
}

void Station::Drain() {
  std::string line;
  // Each read may take up to 30 s; stops only at the end of the output.
  while (ReadLine(line, 30000)) {
  }
}

void Station::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // A child killed by SIGKILL (signal 9) gives 128 + 9 = 137.
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  // Everything the program wrote before it died is still in the pipe.
  Drain();
}

int Station::Finish(int timeoutMs) {
  if (pid_ <= 0) return exitStatus_;
  if (in_ >= 0) {
    ::close(in_);  // no more keys: a program still waiting sees the end
    in_ = -1;
  }
  Drain();
  const long long deadline = posix::MonotonicMs() + timeoutMs;
  int status = 0;
  // Polled with WNOHANG every millisecond, because a blocking waitpid could not honour timeoutMs.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (posix::MonotonicMs() > deadline) throw std::runtime_error("the station did not end:\n" + Transcript());
    ::usleep(1000);
  }
  pid_ = -1;
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exitStatus_;
}

std::string Station::Transcript(std::size_t lastLines) const {
  std::string out;
  const std::size_t from = lines_.size() > lastLines ? lines_.size() - lastLines : 0;
  for (std::size_t i = from; i < lines_.size(); ++i) out += "  " + lines_[i] + "\n";
  return out;
}

}  // namespace reliability

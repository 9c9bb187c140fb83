// A program started through the shell and left running, its standard output
// and error going to files, so that a test can watch how far it is, hold it
// still (SIGSTOP) while it does something to the world around it, let it go
// on, and then take its exit status.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

extern char** environ;

class BackgroundCommand {
 public:
  // Runs the shell line `command` with its output and error in the files
  // `out` and `err`. The shell execs the command, so the process is its own.
  BackgroundCommand(const std::string& command, const std::string& out, const std::string& err) {
    const std::string line = "exec " + command + " > '" + out + "' 2> '" + err + "'";
    const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
    if (::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      throw std::runtime_error("cannot start " + command);
  }
  // A command still running is killed: a failed test leaves nothing behind.
  ~BackgroundCommand() {
    if (exited_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  pid_t Pid() const { return pid_; }
  // False once it has exited (a stopped command is still running).
  bool Running() {
    if (!exited_) Reap(WNOHANG);
    return !exited_;
  }
  // Holds it still; true once it is stopped, false when it exited first.
  bool Stop() {
    if (exited_) return false;
    ::kill(pid_, SIGSTOP);
    Reap(WUNTRACED);
    return !exited_;
  }
  void Continue() {
    if (!exited_) ::kill(pid_, SIGCONT);
  }
  // Its exit status once it has exited; -1 when a signal ended it.
  int Wait() {
    while (!exited_) Reap(0);
    return exit_;
  }

 private:
  void Reap(int options) {
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, options);
    if (reaped == -1 && errno == EINTR) return;
    if (reaped == 0 || (reaped == pid_ && WIFSTOPPED(status))) return;
    exited_ = true;  // or gone from under the test (-1): nothing to wait for
    exit_ = reaped == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_ = -1;
};

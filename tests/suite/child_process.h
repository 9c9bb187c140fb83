// Running a piece of a test in a child process, for code that ends the process
// it runs in (a transfer execs or exits) and for the demo's programs.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace suite_test {

struct ChildResult {
  bool exited = false;
  int status = -1;  // the exit status when `exited`
};

// Files for the child's standard streams; empty leaves the stream as it is.
struct Redirects {
  std::string in;
  std::string out;
  std::string err;
};

// Forks; the child takes the redirects, runs `body` and exits with 99 if
// `body` returns. The parent waits for the child, or for whatever the child
// has exec'd.
inline ChildResult RunInChild(const std::function<void()>& body, const Redirects& redirects = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto redirect = [](const std::string& path, int flags, int target) {
      if (path.empty()) return;
      const int fd = ::open(path.c_str(), flags, 0644);
      if (fd < 0 || ::dup2(fd, target) < 0) ::_exit(98);
      ::close(fd);
    };
    redirect(redirects.in, O_RDONLY, 0);
    redirect(redirects.out, O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect(redirects.err, O_WRONLY | O_CREAT | O_TRUNC, 2);
    body();
    ::_exit(99);
  }
  int wstatus = 0;
  if (pid < 0 || ::waitpid(pid, &wstatus, 0) != pid) return {};
  return {WIFEXITED(wstatus), WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1};
}

}  // namespace suite_test

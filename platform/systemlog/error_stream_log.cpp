#include "platform/systemlog/error_stream_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <system_error>

namespace systemlog {
namespace {

constexpr std::string_view kPrefix = "standard error: ";

void Read(int fd, SystemLog& log) {
  std::string line;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') line += buffer[i];
      if (buffer[i] == '\n' || line.size() == ErrorStreamToLog::kLongestEntry) {
        if (!line.empty()) log.Error(std::string(kPrefix) + line);
        line.clear();
      }
    }
  }
  if (!line.empty()) log.Error(std::string(kPrefix) + line);
  ::close(fd);
}

}  // namespace

ErrorStreamToLog::ErrorStreamToLog(SystemLog& log) {
  // A closed standard error takes /dev/null first, so that the pipe's ends
  // are never given its number.
  if (::fcntl(STDERR_FILENO, F_GETFD) < 0 && ::open("/dev/null", O_WRONLY) != STDERR_FILENO)
    throw std::system_error(EBADF, std::generic_category(), "standard error to the log");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "standard error to the log");
  std::fflush(stderr);
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (::dup2(ends[1], STDERR_FILENO) < 0) {
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    if (saved_ >= 0) ::close(saved_);
    throw std::system_error(error, std::generic_category(), "standard error to the log");
  }
  ::close(ends[1]);
  reader_ = std::thread(Read, ends[0], std::ref(log));
}

ErrorStreamToLog::~ErrorStreamToLog() {
  std::fflush(stderr);
  // The pipe's last writing end goes here, and the reader then sees its end.
  if (saved_ >= 0) {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  } else {
    ::close(STDERR_FILENO);
  }
  reader_.join();
}

}  // namespace systemlog

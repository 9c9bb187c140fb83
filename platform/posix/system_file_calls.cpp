/*
 * Implements FileCalls on the system's own calls, and adds ReadAt, which repeats positioned reads
 * until a whole range is in or the file ends.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/file_calls.h"
#include "platform/posix/regular_file_open.h"

namespace posix {

int SystemFileCalls::Open(const char* path, int flags, std::string& why) { return OpenRegularFile(path, flags, why); }

ssize_t SystemFileCalls::PRead(int fd, void* buffer, std::size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}

ssize_t SystemFileCalls::PWrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  return ::pwrite(fd, buffer, count, offset);
}

off_t SystemFileCalls::Size(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

int SystemFileCalls::FSync(int fd) { return ::fsync(fd); }

int SystemFileCalls::Close(int fd) { return ::close(fd); }

// Retries a read cut short by a signal and stops early at end of file. For example, 100 bytes
// asked where 60 remain answers 60. Any other error answers -1, even after some bytes were read.
ssize_t ReadAt(FileCalls& calls, int fd, void* buffer, std::size_t count, off_t offset) {
  char* const bytes = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = calls.PRead(fd, bytes + got, count - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace posix

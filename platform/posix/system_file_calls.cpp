#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/file_calls.h"

namespace posix {

int SystemFileCalls::Open(const char* path, int flags) { return ::open(path, flags); }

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

}  // namespace posix

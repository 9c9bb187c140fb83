/*
 * Each file call is forwarded to the system's calls unless a FailNth rule names this call's number
 * for its kind. The counts run per kind from 1 and are never reset, so FailNth(Call::PWrite, 2,
 * EIO) fails the second PWrite.
 */
#include "tests/support/failing_file_calls.h"

#include <cerrno>
#include <cstring>

bool FailingFileCalls::Fails(Call call) {
  const int n = ++counts_[static_cast<int>(call)];
  for (const Rule& r : rules_)
    if (r.call == call && r.nth == n) {
      errno = r.error;
      return true;
    }
  return false;
}

int FailingFileCalls::Open(const char* path, int flags, std::string& why) {
  if (Fails(Call::Open)) {
    why = std::strerror(errno);
    return -1;
  }
  const int fd = real_.Open(path, flags, why);
  if (fd >= 0) ++opened_;
  return fd;
}

ssize_t FailingFileCalls::PRead(int fd, void* buffer, std::size_t count, off_t offset) {
  return Fails(Call::PRead) ? -1 : real_.PRead(fd, buffer, count, offset);
}

ssize_t FailingFileCalls::PWrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  return Fails(Call::PWrite) ? -1 : real_.PWrite(fd, buffer, count, offset);
}

off_t FailingFileCalls::Size(int fd) { return Fails(Call::Size) ? -1 : real_.Size(fd); }

int FailingFileCalls::FSync(int fd) { return Fails(Call::FSync) ? -1 : real_.FSync(fd); }

int FailingFileCalls::Close(int fd) {
  // The descriptor is gone whatever close answers, as with the system's.
  ++closed_;
  // The real close is made before the fault is decided, so an injected failure still closes the
  // descriptor and OpenCount stays right.
  const int result = real_.Close(fd);
  return Fails(Call::Close) ? -1 : result;
}

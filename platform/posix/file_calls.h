// The system calls through which a plain file is read and written in place,
// behind one interface as the record manager's store is behind its back end:
// the control record goes through it, and tests put failing calls in its
// place to reach every fault without a full disk or a read-only mount.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <utility>

namespace posix {

// Each call answers as the system call of its name does: -1, or for Size a
// negative value, with errno set when it fails.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  // Opens an existing regular file as OpenRegularFile does
  // (regular_file_open.h), which says what it follows and what it refuses;
  // on failure `why` says it in words.
  virtual int Open(const char* path, int flags, std::string& why) = 0;
  // The same, for a caller that has only errno to tell.
  int Open(const char* path, int flags) {
    std::string why;
    return Open(path, flags, why);
  }
  virtual ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) = 0;
  virtual ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) = 0;
  // The size of the open file in bytes.
  virtual off_t Size(int fd) = 0;
  virtual int FSync(int fd) = 0;
  virtual int Close(int fd) = 0;
};

// The calls of the system itself.
class SystemFileCalls final : public FileCalls {
 public:
  using FileCalls::Open;
  int Open(const char* path, int flags, std::string& why) override;
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override;
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
  off_t Size(int fd) override;
  int FSync(int fd) override;
  int Close(int fd) override;
};

// Reads `count` bytes at `offset`, or as many as the file holds there: the
// bytes read (fewer at the end of the file), or -1 with errno set. A read cut
// short by a signal goes on.
ssize_t ReadAt(FileCalls& calls, int fd, void* buffer, std::size_t count, off_t offset);

// A descriptor opened through `calls`, closed through them on every way out.
class OpenedFile {
 public:
  OpenedFile(FileCalls& calls, int fd) noexcept : calls_(calls), fd_(fd) {}
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile() noexcept {
    if (fd_ >= 0) calls_.Close(fd_);
  }

  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }

  // Closes now and reports whether the close succeeded: after a write, close
  // can be the first to report a failed write-back, so writers check it.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || calls_.Close(fd) == 0;
  }

 private:
  FileCalls& calls_;
  int fd_;
};

}  // namespace posix

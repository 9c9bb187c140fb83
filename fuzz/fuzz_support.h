// What the fuzz targets share: a check that stops the run with a message
// (libFuzzer keeps the input that did it; the replay test fails), and a
// scratch folder on a memory file system where there is one, so that the
// keyed files' durable writes cost little.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what.c_str());
  std::abort();
}

// FUZZ_CHECK(condition, message): message is only built when the check fails.
#define FUZZ_CHECK(condition, message)                           \
  do {                                                           \
    if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, (message)); \
  } while (0)

// A folder of its own for the life of the process, removed at exit.
class ScratchDir {
 public:
  ScratchDir() {
    std::string base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) base = std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/na-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Fail(__FILE__, __LINE__, "cannot make a scratch folder in " + base);
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Removes a keyed file with the journal files SQLite may keep beside it.
inline void RemoveKeyedFile(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

// Copies `from` to a new file `to`. libFuzzer's timer interrupts system
// calls, and std::filesystem::copy_file gives up on the first EINTR: that
// would end a run with a crash that is none.
inline void CopyFile(const std::string& from, const std::string& to) {
  const auto retried = [](auto call) {
    for (;;) {
      const auto n = call();
      if (n >= 0 || errno != EINTR) return n;
    }
  };
  const int in = retried([&] { return ::open(from.c_str(), O_RDONLY | O_CLOEXEC); });
  const int out = retried([&] { return ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
  if (in < 0 || out < 0) Fail(__FILE__, __LINE__, "cannot copy " + from + " to " + to);
  char buffer[65536];
  for (;;) {
    const ssize_t got = retried([&] { return ::read(in, buffer, sizeof buffer); });
    if (got < 0) Fail(__FILE__, __LINE__, "cannot read " + from);
    if (got == 0) break;
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = retried([&] { return ::write(out, buffer + put, static_cast<std::size_t>(got - put)); });
      if (n <= 0) Fail(__FILE__, __LINE__, "cannot write " + to);
      put += n;
    }
  }
  ::close(in);
  ::close(out);
}

}  // namespace fuzz

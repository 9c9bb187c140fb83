// What the fuzz targets share: a check that stops the run with a message
// (libFuzzer keeps the input that did it; the replay test fails), and a
// scratch folder on a memory file system where there is one, so that the
// keyed files' durable writes cost little.
#pragma once

#include <unistd.h>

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

}  // namespace fuzz

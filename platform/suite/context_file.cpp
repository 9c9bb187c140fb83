#include "platform/suite/context_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/posix/regular_file_open.h"
#include "platform/posix/unique_fd.h"
#include "platform/suite/atomic_file.h"

namespace suite {
namespace {

std::string CannotOpen(const std::string& path, int err) { return path + ": cannot open: " + std::strerror(err); }

std::string TooLarge(const std::string& path, unsigned long long size) {
  return path + ": " + std::to_string(size) + " bytes, more than a context file may hold (" +
         std::to_string(kMaxContextBytes) + ")";
}

// The path with every symbolic link resolved, the one name the context is read
// from and later written to.
bool Resolve(const std::string& path, std::string& resolved, std::string& error) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) {
    error = CannotOpen(path, errno);
    return false;
  }
  resolved = real.get();
  return true;
}

// Reads a regular file of at most kMaxContextBytes. O_NONBLOCK keeps the open
// of a named pipe from waiting for a writer; O_NOFOLLOW refuses a link put in
// the resolved file's place since it was resolved.
bool ReadBoundedFile(const std::string& path, const std::string& resolved, std::string& out, std::string& error) {
  posix::UniqueFd fd(::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) {
    error = CannotOpen(path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": " + posix::NotARegularFile(st.st_mode);
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxContextBytes) {
    error = TooLarge(path, static_cast<unsigned long long>(st.st_size));
    return false;
  }
  out.reserve(static_cast<std::size_t>(st.st_size));
  // The bound holds even for a file that grows while it is read.
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = path + ": cannot read: " + std::strerror(errno);
      return false;
    }
    if (out.size() + static_cast<std::size_t>(n) > kMaxContextBytes) {
      error = TooLarge(path, out.size() + static_cast<std::size_t>(n));
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<SuiteContext> ReadContextFile(const std::string& path, std::string& error) {
  std::string resolved;
  std::string json;
  if (!Resolve(path, resolved, error) || !ReadBoundedFile(path, resolved, json, error)) return std::nullopt;
  std::optional<SuiteContext> context = DecodeContext(json, path, error);
  if (context) context->file = std::move(resolved);
  return context;
}

bool WriteContextFile(const std::string& path, const SuiteContext& context, std::string& error) {
  std::string json;
  try {
    json = EncodeContext(context);
  } catch (const std::exception& e) {
    error = path + ": cannot encode the context: " + e.what();
    return false;
  }
  return WriteFileAtomically(path, json, error);
}

}  // namespace suite

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/suite/atomic_file.h"
#include "platform/suite/context_file.h"
#include "platform/posix/unique_fd.h"

namespace suite {
namespace {

bool ReadWholeFile(const std::string& path, std::string& out, std::string& error) {
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = path + ": cannot read: " + std::strerror(errno);
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<SuiteContext> ReadContextFile(const std::string& path, std::string& error) {
  std::string json;
  if (!ReadWholeFile(path, json, error)) return std::nullopt;
  return DecodeContext(json, path, error);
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

#include "platform/suite/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/posix/unique_fd.h"

namespace suite {
namespace {

namespace fs = std::filesystem;

std::string Describe(const std::string& path, const std::string& what, int err) {
  return path + ": " + what + ": " + std::strerror(err);
}

// The file that really gets replaced: the target of a symbolic link, so that
// a context reached through a link keeps its link.
fs::path ResolveTarget(const std::string& path) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    fs::path target = fs::weakly_canonical(path, ec);
    if (!ec) return target;
  }
  return fs::path(path);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates a fresh temporary file beside the target. The name starts with a dot
// so that a listing of the suite's directory does not show it.
posix::UniqueFd CreateTemporary(const fs::path& dir, const fs::path& name, fs::path& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = dir / ("." + name.string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                      std::to_string(counter++));
    // 0666 lets the umask decide for a new file; a replaced file's bits are
    // copied onto it below.
    posix::UniqueFd fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Valid() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return posix::UniqueFd();
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  const fs::path target = ResolveTarget(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");

  std::optional<mode_t> keptMode;
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) keptMode = old.st_mode & 07777;

  fs::path tempPath;
  posix::UniqueFd fd = CreateTemporary(dir, target.filename(), tempPath);
  if (!fd.Valid()) {
    error = Describe(path, "cannot create a temporary file in " + dir.string(), errno);
    return false;
  }
  auto fail = [&](const std::string& what) {
    const int err = errno;
    fd.Close();
    ::unlink(tempPath.c_str());
    error = Describe(path, what, err);
    return false;
  };
  if (!WriteAll(fd.Get(), bytes)) return fail("cannot write " + tempPath.string());
  if (keptMode && ::fchmod(fd.Get(), *keptMode) != 0) return fail("cannot set the permissions of " + tempPath.string());
  if (::fsync(fd.Get()) != 0) return fail("cannot flush " + tempPath.string() + " to disk");
  if (!fd.Close()) return fail("cannot write " + tempPath.string());
  if (::rename(tempPath.c_str(), target.c_str()) != 0) return fail("cannot rename " + tempPath.string() + " over it");

  // The rename itself lasts only once the directory is on disk. Some file
  // systems cannot flush a directory (EINVAL); the rename is then as durable
  // as they make it.
  posix::UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd.Valid() || (::fsync(dirFd.Get()) != 0 && errno != EINVAL)) {
    error = Describe(path, "written, but cannot flush the directory " + dir.string() + " to disk", errno);
    return false;
  }
  return true;
}

}  // namespace suite

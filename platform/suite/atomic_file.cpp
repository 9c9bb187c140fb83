#include "platform/suite/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/posix/unique_fd.h"

namespace suite {
namespace {

namespace fs = std::filesystem;

std::string Describe(const std::string& path, const std::string& what, int err) {
  return path + ": " + what + ": " + std::strerror(err);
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

// Gives the new file the owner and group of the file it replaces. Only root
// may give a file away (EPERM otherwise), and a user namespace may not know the
// ids (EINVAL); then at least the group is tried, which its members may set,
// and failing that the file stays the writer's.
void KeepOwner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if ((errno == EPERM || errno == EINVAL) && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Neither: the new file is the writer's, group and all.
  }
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
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");

  // Only a regular file hands on its mode and owner; lstat, as the link or
  // whatever else stands at `path` is what gets replaced.
  struct stat old {};
  const bool replacesFile = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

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
  if (replacesFile) {
    // The owner first: a change of owner may clear the set-id bits of the mode.
    KeepOwner(fd.Get(), old);
    if (::fchmod(fd.Get(), old.st_mode & 07777) != 0)
      return fail("cannot set the permissions of " + tempPath.string());
  }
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

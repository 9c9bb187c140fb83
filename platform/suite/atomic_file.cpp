#include "platform/suite/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/posix/private_names.h"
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

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = target.filename().string();

  // Only a regular file hands on its mode and owner; lstat, as the link or
  // whatever else stands at `path` is what gets replaced. Its permission
  // bits only: a set-user-id or set-group-id bit on a file of data is no one's
  // intent, and may be a neighbour's trap.
  struct stat old {};
  const bool replacesFile = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = replacesFile ? (old.st_mode & 0777) : 0666;

  // Made in the folder held open, under a name no one can guess (a dot first,
  // so that a listing of the suite's folder does not show it), exclusively,
  // and with no more permission than it will keep: nothing of it is ever
  // readable by more people than the file it replaces.
  posix::UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string tempName;
  posix::UniqueFd fd;
  if (dirFd.Valid()) fd = posix::CreateUnpredictableFile(dirFd.Get(), "." + name + ".tmp-", mode, tempName);
  if (!fd.Valid()) {
    error = Describe(path, "cannot create a temporary file in " + dir.string(), errno);
    return false;
  }
  const std::string tempPath = (dir / tempName).string();
  auto fail = [&](const std::string& what) {
    const int err = errno;
    fd.Close();
    ::unlinkat(dirFd.Get(), tempName.c_str(), 0);
    error = Describe(path, what, err);
    return false;
  };
  if (replacesFile) {
    // Owner and bits before the first byte is written. The owner first: a
    // change of owner may clear bits of the mode, and the umask took some.
    KeepOwner(fd.Get(), old);
    if (::fchmod(fd.Get(), mode) != 0) return fail("cannot set the permissions of " + tempPath);
  }
  if (!WriteAll(fd.Get(), bytes)) return fail("cannot write " + tempPath);
  if (::fsync(fd.Get()) != 0) return fail("cannot flush " + tempPath + " to disk");
  if (!fd.Close()) return fail("cannot write " + tempPath);
  if (::renameat(dirFd.Get(), tempName.c_str(), dirFd.Get(), name.c_str()) != 0)
    return fail("cannot rename " + tempPath + " over it");

  // The rename itself lasts only once the directory is on disk. Some file
  // systems cannot flush a directory (EINVAL); the rename is then as durable
  // as they make it.
  if (::fsync(dirFd.Get()) != 0 && errno != EINVAL) {
    error = Describe(path, "written, but cannot flush the directory " + dir.string() + " to disk", errno);
    return false;
  }
  return true;
}

}  // namespace suite

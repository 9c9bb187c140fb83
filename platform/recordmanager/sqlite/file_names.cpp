#include "platform/recordmanager/sqlite/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/posix/unique_fd.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/sqlite/sqlite_status.h"

namespace rm::sqlite {

int StatusFromErrno(int error) noexcept {
  NoteErrno(error);
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    default:
      return kIoError;
  }
}

int StatusOfCreating(const std::string& path) noexcept {
  posix::UniqueFd probe(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!probe.Valid()) return StatusFromErrno(errno);
  ::unlink(path.c_str());
  return kIoError;
}

void SyncFolderOf(const std::string& path) noexcept {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  posix::UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Valid()) ::fsync(directory.Get());
}

void RemoveDatabase(const std::string& path) noexcept {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

void MatchJournalToDatabase(const std::string& database, const std::string& journal) noexcept {
  struct stat file {};
  if (::stat(database.c_str(), &file) != 0) return;
  // Changed through the open descriptor, so that what is changed is the
  // file that was looked at; never through a link, never blocking on a pipe.
  posix::UniqueFd fd(::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return;
  struct stat side {};
  if (::fstat(fd.Get(), &side) != 0 || !S_ISREG(side.st_mode)) return;
  mode_t mode = file.st_mode & 0777;
  if (side.st_gid != file.st_gid && ::fchown(fd.Get(), static_cast<uid_t>(-1), file.st_gid) != 0)
    mode &= ~static_cast<mode_t>(070);
  if ((side.st_mode & 07777) != mode) ::fchmod(fd.Get(), mode);
}

std::string BuildingName(const std::string& path, const char* what) {
  static std::atomic<unsigned> serial{0};
  return path + "." + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
}

}  // namespace rm::sqlite

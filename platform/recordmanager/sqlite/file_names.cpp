#include "platform/recordmanager/sqlite/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/posix/private_names.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"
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

void ClearFolder(int folder) noexcept {
  DIR* dir = ::fdopendir(::dup(folder));
  if (dir == nullptr) return;
  // unlinkat removes a link itself and refuses a folder.
  while (const dirent* entry = ::readdir(dir))
    if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
      ::unlinkat(folder, entry->d_name, 0);
  ::closedir(dir);
}

namespace {

constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

// The file in a build folder that tells it from any other folder: made with
// the folder, it holds the folder's name as made.
constexpr const char* kBuildMark = ".build-folder";

void RemoveSideFiles(int folder, const std::string& name) noexcept {
  for (const char* suffix : kSideFiles) ::unlinkat(folder, (name + suffix).c_str(), 0);
}

}  // namespace

int MarkBuildFolder(int folder, const std::string& name) {
  const posix::UniqueFd mark(
      ::openat(folder, kBuildMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!mark.Valid()) return StatusFromErrno(errno);
  if (::write(mark.Get(), name.data(), name.size()) != static_cast<ssize_t>(name.size()))
    return StatusFromErrno(errno == 0 ? EIO : errno);
  return kOk;
}

bool IsBuildFolder(int folder, const std::string& name) {
  struct stat st {};
  if (::fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  const posix::UniqueFd mark(::openat(folder, kBuildMark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!mark.Valid() || ::fstat(mark.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  // One byte more than the name, so that a longer mark does not pass.
  std::string written(name.size() + 1, '\0');
  const ssize_t n = ::pread(mark.Get(), written.data(), written.size(), 0);
  return n == static_cast<ssize_t>(name.size()) && written.compare(0, name.size(), name) == 0;
}

PrivateBuild::~PrivateBuild() {
  if (!private_.Valid()) return;
  ClearFolder(private_.Get());
  ::unlinkat(folder_.Get(), privateName_.c_str(), AT_REMOVEDIR);
}

int PrivateBuild::Locate(const std::string& destination) {
  const auto slash = destination.find_last_of('/');
  const std::string named = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
  name_ = slash == std::string::npos ? destination : destination.substr(slash + 1);
  char resolved[PATH_MAX];
  if (::realpath(named.c_str(), resolved) == nullptr) return StatusFromErrno(errno);
  folderPath_ = resolved;
  folder_ = posix::UniqueFd(::open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder_.Valid() ? kOk : StatusFromErrno(errno);
}

int PrivateBuild::Begin(const char* what, mode_t mode) {
  const std::string prefix = name_ + "." + what + "-" + std::to_string(::getpid()) + "-";
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts && !private_.Valid(); ++attempt) {
    if (!posix::UnpredictableName(prefix, privateName_) || !posix::UnpredictableName("", fileName_))
      return StatusFromErrno(errno);
    path_ = (folderPath_ == "/" ? "" : folderPath_) + "/" + privateName_ + "/" + fileName_;
    // Made and registered with no stop in between, so that a stop signal
    // never leaves a folder that nothing knows of.
    posix::StopSignalsHeld held;
    private_ = posix::MakePrivateFolder(folder_.Get(), privateName_);
    if (!private_.Valid() && errno != EEXIST) return StatusFromErrno(errno);
    if (private_.Valid()) removedOnStop_ = posix::RemovedOnStop::Folder(folder_.Get(), privateName_, private_.Get());
  }
  if (!private_.Valid()) return StatusFromErrno(EEXIST);
  if (int status = MarkBuildFolder(private_.Get(), privateName_); status != kOk) return status;
  // The folder is new and ours alone: nothing can stand at the name.
  file_ = posix::UniqueFd(
      ::openat(private_.Get(), fileName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  return file_.Valid() ? kOk : StatusFromErrno(errno);
}

int PrivateBuild::Open(Database& db) const {
  // Not created by SQLite: the file is there, made above.
  if (int rc = db.Open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX); rc != SQLITE_OK)
    return rc;
  // A journal kept in memory is never made, looked for, or removed by name
  // while the build runs; a failed build is thrown away whole anyway. The
  // commit still syncs the file.
  return Execute(db, "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = FULL");
}

int PrivateBuild::MoveIntoPlace(Onto onto) {
  if (::fsync(file_.Get()) != 0) return StatusFromErrno(errno);
  if (onto == Onto::kAnyEntry) {
    // The file replaced may have left its journal hot.
    RemoveSideFiles(folder_.Get(), name_);
    if (::renameat(private_.Get(), fileName_.c_str(), folder_.Get(), name_.c_str()) != 0) return StatusFromErrno(errno);
  } else if (::renameat2(private_.Get(), fileName_.c_str(), folder_.Get(), name_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return kFileExists;
    // A file system that cannot refuse to replace in a rename: a link,
    // which never replaces, and the built name goes with the folder.
    if (errno != EINVAL && errno != ENOSYS) return StatusFromErrno(errno);
    if (::linkat(private_.Get(), fileName_.c_str(), folder_.Get(), name_.c_str(), 0) != 0)
      return errno == EEXIST ? kFileExists : StatusFromErrno(errno);
  }
  // Whatever was put beside the name while it was free, or belonged to the
  // file replaced, is not the new file's.
  RemoveSideFiles(folder_.Get(), name_);
  // The rename lasts only once the folder is on disk.
  ::fsync(folder_.Get());
  return kOk;
}

}  // namespace rm::sqlite

#include "tools/rmutil/copy_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/regular_file_open.h"
#include "tools/rmutil/failure.h"

namespace rmutil {

struct stat TakeCopyTarget(const std::string& to, const std::optional<struct stat>& source) {
  std::string why;
  // Links are judged as everywhere a shared folder is read: another user's
  // link leads only to that user's own files, which are refused below.
  const posix::UniqueFd file(posix::OpenRegularFile(to.c_str(), O_RDONLY | O_CLOEXEC, why));
  if (!file.Valid()) throw Failure(to + ": " + why);
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) throw Failure(to + ": " + std::strerror(errno));
  if (st.st_uid != ::geteuid())
    throw Failure(to + ": belongs to another account (uid " + std::to_string(st.st_uid) +
                  "); copy fills an existing file only when it belongs to the account that runs it");
  if (!source) return st;
  mode_t mode = st.st_mode & source->st_mode & 0777;
  if (st.st_gid != source->st_gid && (mode & 070) != 0 &&
      ::fchown(file.Get(), static_cast<uid_t>(-1), source->st_gid) != 0)
    mode &= ~static_cast<mode_t>(070);
  if (mode != (st.st_mode & 0777) && ::fchmod(file.Get(), mode) != 0) throw Failure(to + ": " + std::strerror(errno));
  if (::fstat(file.Get(), &st) != 0) throw Failure(to + ": " + std::strerror(errno));
  return st;
}

void CheckCopyTargetStill(const std::string& to, const struct stat& taken) {
  struct stat now {};
  if (::stat(to.c_str(), &now) != 0 || now.st_dev != taken.st_dev || now.st_ino != taken.st_ino)
    throw Failure(to + ": was replaced by another file while the copy began; nothing copied");
}

void NewCopyTarget::Register(const std::string& to) {
  const auto slash = to.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  const std::string name = slash == std::string::npos ? to : to.substr(slash + 1);
  folder_ = posix::UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!folder_.Valid() || ::fstatat(folder_.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  removal_ = posix::RemovedOnStop::File(folder_.Get(), name, st);
}

}  // namespace rmutil

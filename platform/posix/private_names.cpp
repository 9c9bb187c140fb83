#include "platform/posix/private_names.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace posix {
namespace {

// Twelve characters of 62: 71 bits, more than anyone can try in the time a
// name stands.
constexpr int kRandomCharacters = 12;
constexpr int kAttempts = 100;

bool RandomPart(std::string& part) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomCharacters];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  part.clear();
  // 256 is not a multiple of 62; the slight lean to the first letters costs
  // well under a bit of the whole.
  for (unsigned char b : bytes) part += kAlphabet[b % (sizeof kAlphabet - 1)];
  return true;
}

}  // namespace

bool UnpredictableName(const std::string& prefix, std::string& name) {
  std::string part;
  if (!RandomPart(part)) return false;
  name = prefix + part;
  return true;
}

UniqueFd CreateUnpredictableFile(int folder, const std::string& prefix, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!UnpredictableName(prefix, name)) return UniqueFd();
    // O_EXCL refuses any entry already there, a link included.
    UniqueFd fd(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.Valid() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueFd();
}

UniqueFd OpenOwnFolder(int folder, const std::string& name) {
  UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return fd;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return UniqueFd();
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    errno = EPERM;
    return UniqueFd();
  }
  return fd;
}

UniqueFd MakePrivateFolder(int folder, const std::string& name) {
  if (::mkdirat(folder, name.c_str(), 0700) != 0) return UniqueFd();
  // Opened by the name just made; should another account have put something
  // else there meanwhile (a folder it may write lets it rename the entry),
  // that is not ours and is refused, and left where it is.
  UniqueFd fd = OpenOwnFolder(folder, name);
  if (!fd.Valid()) return fd;
  // The umask may have taken the owner's own rights.
  if (::fchmod(fd.Get(), 0700) == 0) return fd;
  const int error = errno;
  ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  errno = error;
  return UniqueFd();
}

}  // namespace posix

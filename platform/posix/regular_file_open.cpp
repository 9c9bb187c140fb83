#include "platform/posix/regular_file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace posix {
namespace {

// As many links as the system itself follows in one name.
constexpr int kMaxLinks = 40;

int Refused(int error, std::string words, std::string& why) {
  why = std::move(words);
  errno = error;
  return -1;
}

// The system call that just failed, in the system's words.
int CallFailed(std::string& why) { return Refused(errno, std::strerror(errno), why); }

int NotRegular(mode_t mode, std::string& why) {
  return Refused(S_ISDIR(mode) ? EISDIR : ENXIO, NotARegularFile(mode), why);
}

// The parts of `name`, put in front of `parts` in their order. A name that
// ends in '/' names a folder: a last part "." makes the part before it one
// that must be a folder, as the system reads such a name.
void PutInFront(std::deque<std::string>& parts, const std::string& name) {
  std::vector<std::string> split;
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t end = std::min(name.find('/', at), name.size());
    if (end > at) split.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  if (name.ends_with('/')) split.push_back(".");
  parts.insert(parts.begin(), split.begin(), split.end());
}

// The text of the link open (O_PATH) as `link`.
bool ReadLink(int link, std::string& target) {
  target.assign(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(link, "", target.data(), target.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return true;
    }
    target.resize(target.size() * 2);
  }
}

// A link met on the way, waiting for what it leads to: that is the object
// opened when the parts of the name left after the link are as many again.
struct Link {
  std::string name;
  uid_t owner;
  std::size_t partsAfter;
};

bool Trusted(uid_t linkOwner, uid_t targetOwner) {
  return linkOwner == 0 || linkOwner == ::geteuid() || linkOwner == targetOwner;
}

int UntrustedLink(const Link& link, const struct stat& target, std::string& why) {
  return Refused(EACCES,
                 "the symbolic link \"" + link.name + "\" belongs to uid " + std::to_string(link.owner) +
                     " and leads to " + (S_ISDIR(target.st_mode) ? "a folder" : "a file") + " of uid " +
                     std::to_string(target.st_uid) +
                     "; a link is followed only when it belongs to root, to this user or to the owner of what it "
                     "leads to",
                 why);
}

UniqueFd OpenFolder(int at, const char* name) {
  return UniqueFd(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

std::string NotARegularFile(mode_t mode) {
  const char* kind = S_ISDIR(mode)    ? "a folder"
                     : S_ISFIFO(mode) ? "a named pipe"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "an unknown kind of file";
  return std::string(kind) + ", not a regular file";
}

int OpenRegularFile(const char* path, int flags, std::string& why) {
  const std::string name(path);
  if (name.empty()) return Refused(ENOENT, std::strerror(ENOENT), why);
  // The name is walked a part at a time, each part opened from the folder
  // before it without following a link, so that every link is seen and
  // judged, and what was judged is what is opened.
  UniqueFd dir = OpenFolder(AT_FDCWD, name.starts_with('/') ? "/" : ".");
  if (!dir.Valid()) return CallFailed(why);
  std::deque<std::string> parts;
  PutInFront(parts, name);
  std::vector<Link> waiting;
  int links = 0;
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    // The entry itself, a link not followed: its owner and its text are
    // read from this one object, so that another user who swaps two names
    // in a folder it may write cannot pair one link's owner with another's
    // text.
    const UniqueFd entry(::openat(dir.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!entry.Valid() || ::fstat(entry.Get(), &st) != 0) return CallFailed(why);
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return Refused(ELOOP, std::strerror(ELOOP), why);
      std::string target;
      if (!ReadLink(entry.Get(), target)) return CallFailed(why);
      if (target.empty()) return Refused(ENOENT, std::strerror(ENOENT), why);
      waiting.push_back({std::move(part), st.st_uid, parts.size()});
      if (target.starts_with('/')) {
        dir = OpenFolder(AT_FDCWD, "/");
        if (!dir.Valid()) return CallFailed(why);
      }
      PutInFront(parts, target);
      continue;
    }
    // Seen beforehand, a device or a pipe is not even opened.
    if (last && !S_ISREG(st.st_mode)) return NotRegular(st.st_mode, why);
    const int fileFlags = flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd opened =
        last ? UniqueFd(::openat(dir.Get(), part.c_str(), fileFlags)) : OpenFolder(dir.Get(), part.c_str());
    // A link put in the part's place since it was looked at is looked at
    // again, as one more link on the way.
    if (!opened.Valid() || ::fstat(opened.Get(), &st) != 0 || S_ISLNK(st.st_mode)) {
      const int error = errno;
      struct stat now {};
      if (::fstatat(dir.Get(), part.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(now.st_mode) &&
          ++links <= kMaxLinks) {
        parts.push_front(std::move(part));
        continue;
      }
      errno = error;
      return CallFailed(why);
    }
    if (last && !S_ISREG(st.st_mode)) return NotRegular(st.st_mode, why);
    while (!waiting.empty() && waiting.back().partsAfter == parts.size()) {
      if (!Trusted(waiting.back().owner, st.st_uid)) return UntrustedLink(waiting.back(), st, why);
      waiting.pop_back();
    }
    if (last) {
      // Cleared again: reads and writes of the file itself wait as usual.
      ::fcntl(opened.Get(), F_SETFL, ::fcntl(opened.Get(), F_GETFL) & ~O_NONBLOCK);
      return opened.Release();
    }
    dir = std::move(opened);
  }
  return Refused(ENOENT, std::strerror(ENOENT), why);
}

}  // namespace posix

/*
 * Keeps a fixed table of files and folders to remove when the process is stopped, and removes them
 * in RemoveOnStop using only system calls and no allocation, so it can run where a signal handler
 * runs. RemovedOnStop::File and Folder claim a slot through Take with the stop signals blocked,
 * and destruction, move assignment or Release frees it the same way, so removal never sees a
 * half-filled slot. Before removing, each name is checked against the device and inode recorded,
 * or for a folder those of its open descriptor, so a name now standing for something else is left
 * alone.
 */
#include "platform/posix/removed_on_stop.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace posix {
namespace {

// A signal handler may not allocate: the registrations live in fixed places,
// each marked in use only once complete.
struct Slot {
  // Set last in Take and cleared in Release; volatile sig_atomic_t so removal reads it whole.
  volatile sig_atomic_t used;
  int parent;
  // For a folder, device and inode stay 0 and its identity is read from this descriptor at
  // removal.
  int folder;  // -1 for a file
  dev_t device;
  ino_t inode;
  // One name of at most NAME_MAX bytes and its terminator; Take refuses longer names.
  char name[NAME_MAX + 1];
};
constexpr int kSlots = 8;
Slot gSlots[kSlots];

// Files named after a registered file with these suffixes are removed with it, when regular and
// owned by this effective user.
constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

bool SameEntry(int parent, const char* name, dev_t device, ino_t inode) noexcept {
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW: a link put in the name is compared itself and never matches the recorded
  // entry.
  return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device && st.st_ino == inode;
}

// Removes the entries of the folder open as `folder`; getdents64 rather than
// readdir, which allocates. Entries removed while the folder is read may
// make it skip others: read again until a reading finds none.
void EmptyFolder(int folder) noexcept {
  alignas(8) char buffer[4096];
  // At most 16 passes, each read from the start of the folder.
  for (int pass = 0; pass < 16; ++pass) {
    if (::lseek(folder, 0, SEEK_SET) != 0) return;
    bool removed = false;
    for (;;) {
      const long n = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
      // Zero ends the listing; an error also ends this pass.
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        const char* name = buffer + at + offsetof(struct dirent64, d_name);
        // Advanced before the skips, so a skipped entry cannot be read again.
        at += entry->d_reclen;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // A folder is never made in it; a link is removed, not followed.
        if (::unlinkat(folder, name, 0) == 0) removed = true;
      }
    }
    // A pass that removed nothing ends the loop, whether the folder is empty or only entries
    // unlinkat refused remain.
    if (!removed) return;
  }
}

void RemoveFolder(const Slot& slot) noexcept {
  struct stat own {};
  // The identity is taken from the held descriptor before emptying, so the name is removed only
  // while it still stands for this folder.
  if (::fstat(slot.folder, &own) != 0) return;
  EmptyFolder(slot.folder);
  if (SameEntry(slot.parent, slot.name, own.st_dev, own.st_ino)) ::unlinkat(slot.parent, slot.name, AT_REMOVEDIR);
}

void RemoveFile(const Slot& slot) noexcept {
  // A name that no longer matches skips the side files as well.
  if (!SameEntry(slot.parent, slot.name, slot.device, slot.inode)) return;
  ::unlinkat(slot.parent, slot.name, 0);
  for (const char* suffix : kSideFiles) {
    char side[NAME_MAX + 1];
    const std::size_t length = std::strlen(slot.name), more = std::strlen(suffix);
    // Example: a 250-byte name with "-journal" (8 bytes) exceeds NAME_MAX (255 on Linux), so that
    // side file is skipped.
    if (length + more > NAME_MAX) continue;
    std::memcpy(side, slot.name, length);
    std::memcpy(side + length, suffix, more + 1);
    struct stat st {};
    if (::fstatat(slot.parent, side, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid())
      ::unlinkat(slot.parent, side, 0);
  }
}

int Take(int parent, const std::string& name, int folder, dev_t device, ino_t inode) noexcept {
  // An empty or overlong name, like a full table of 8 slots, gives -1: nothing is registered.
  if (name.empty() || name.size() > NAME_MAX) return -1;
  StopSignalsHeld held;
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = gSlots[i];
    if (slot.used) continue;
    slot.parent = parent;
    slot.folder = folder;
    slot.device = device;
    slot.inode = inode;
    // size() + 1 copies the terminator, which fits because size() is at most NAME_MAX.
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.used = 1;
    return i;
  }
  return -1;
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kStopSignals) sigaddset(&set, s);
  // old_ keeps this thread's previous mask for the destructor to restore.
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

RemovedOnStop RemovedOnStop::Folder(int parent, const std::string& name, int folder) noexcept {
  return RemovedOnStop(Take(parent, name, folder, 0, 0));
}

RemovedOnStop RemovedOnStop::File(int parent, const std::string& name, const struct stat& made) noexcept {
  return RemovedOnStop(Take(parent, name, -1, made.st_dev, made.st_ino));
}

// The moved-from object keeps -1, so its destructor frees nothing.
RemovedOnStop::RemovedOnStop(RemovedOnStop&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

RemovedOnStop& RemovedOnStop::operator=(RemovedOnStop&& other) noexcept {
  if (this != &other) {
    // This object's own registration is freed before it takes the other's.
    Release();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

RemovedOnStop::~RemovedOnStop() { Release(); }

void RemovedOnStop::Release() noexcept {
  if (slot_ < 0) return;
  StopSignalsHeld held;
  // Only frees the slot: the entry stays on disk and the folder descriptor is not closed here.
  gSlots[slot_].used = 0;
  slot_ = -1;
}

void RemoveOnStop() noexcept {
  // errno is restored at the end because the unlinkat and stat calls overwrite it.
  const int savedErrno = errno;
  for (const Slot& slot : gSlots) {
    if (!slot.used) continue;
    if (slot.folder >= 0)
      RemoveFolder(slot);
    else
      RemoveFile(slot);
  }
  errno = savedErrno;
}

}  // namespace posix

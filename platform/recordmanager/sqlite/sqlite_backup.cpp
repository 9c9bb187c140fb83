#include "platform/recordmanager/keyed_file_tools.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <string_view>
#include <thread>

#include "platform/posix/private_names.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/sqlite/file_names.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"
#include "platform/recordmanager/sqlite/sqlite_keyed_file.h"
#include "platform/recordmanager/sqlite/sqlite_schema.h"
#include "platform/recordmanager/sqlite/sqlite_status.h"

namespace rm::sqlite {
namespace {

// Owns a backup in progress.
class Backup {
 public:
  Backup(sqlite3* to, sqlite3* from) noexcept : backup_(sqlite3_backup_init(to, "main", from, "main")) {}
  Backup(const Backup&) = delete;
  Backup& operator=(const Backup&) = delete;
  ~Backup() noexcept { Finish(); }
  sqlite3_backup* get() const noexcept { return backup_; }
  int Finish() noexcept {
    const int rc = backup_ == nullptr ? SQLITE_OK : sqlite3_backup_finish(backup_);
    backup_ = nullptr;
    return rc;
  }

 private:
  sqlite3_backup* backup_;
};

// With a rollback journal a writer holds its lock from the journal's sync to
// the end of its commit, and a station that writes one change after another
// leaves readers only the moments between two commits. SQLite's own wait
// looks again after ever longer sleeps and can miss every one of them; this
// one looks again every tenth of a millisecond, for as long as a station
// waits.
int RetrySoon(void* deadline, int) {
  if (std::chrono::steady_clock::now() >= *static_cast<std::chrono::steady_clock::time_point*>(deadline)) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(100));
  return 1;
}

// Opens `from` for the copy; `mode` takes its permission bits, which the
// copy keeps: a backup is open to no more people than the file.
int OpenSource(const std::string& from, Database& db, std::chrono::steady_clock::time_point& deadline, mode_t& mode) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return StatusFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kNotKeyedFile;
  mode = st.st_mode & 0777;
  // Read-write as a station opens it, though nothing is written: only a
  // connection that may write can roll back a journal left by a crash.
  if (int rc = db.Open(from, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX); rc != SQLITE_OK)
    return StatusFromResult(rc);
  deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMilliseconds);
  sqlite3_busy_handler(db.get(), RetrySoon, &deadline);
  // One read transaction from the definition to the last page copied: one
  // lock to win against busy writers instead of one per statement, and the
  // definition read is that of the pages copied.
  if (int rc = Execute(db, "BEGIN"); rc != SQLITE_OK) return StatusFromResult(rc);
  FileDefinition definition;
  return ReadDefinition(db, definition);
}

// Pages per step of the copy (a megabyte): the caller hears how far it is
// many times a second, for a call per step that costs nothing beside it.
constexpr int kPagesPerStep = 256;

// Copies every page as of one moment. The source's read transaction, begun
// in OpenSource, holds its lock from the first step to the last, so that no
// station changes the file between two steps (which would start the copy
// again, and might never let it end on a busy file).
BackupResult CopyInto(sqlite3* source, const PrivateBuild& build, const BackupObserver& observer) {
  Database copy;
  if (int rc = build.Open(copy); rc != SQLITE_OK) return {StatusFromResult(rc), true};
  sqlite3_busy_timeout(copy.get(), kLockWaitMilliseconds);
  Backup backup(copy.get(), source);
  if (backup.get() == nullptr) return {StatusFromResult(sqlite3_errcode(copy.get())), true};
  int stepped = SQLITE_OK;
  while (stepped == SQLITE_OK) {
    stepped = sqlite3_backup_step(backup.get(), kPagesPerStep);
    const long total = sqlite3_backup_pagecount(backup.get());
    if (observer.pages && (stepped == SQLITE_OK || stepped == SQLITE_DONE))
      observer.pages(total - sqlite3_backup_remaining(backup.get()), total);
  }
  const int finished = backup.Finish();
  // A lock that stays taken, or a damaged page, is the source's; a full disk
  // or a write refused is the copy's.
  const int rc = stepped != SQLITE_DONE ? stepped : finished;
  if (rc != SQLITE_DONE && rc != SQLITE_OK) {
    const int status = StatusFromResult(rc);
    return {status, status != kLocked && status != kNotKeyedFile};
  }
  return {kOk, false};
}

// The source's header came along with its pages: a source still in
// write-ahead-log mode marks the copy so (bytes 18 and 19 of the header, the
// versions to write and to read it with, 2), and the first program to open
// the copy would make its log beside it. Marked for the rollback journal (1)
// on the closed file, as SQLite does on leaving that mode, since through
// SQLite the change would make and remove the log by name.
int CarryRollbackJournal(int file) {
  unsigned char versions[2];
  if (::pread(file, versions, sizeof versions, 18) != static_cast<ssize_t>(sizeof versions))
    return StatusFromErrno(errno);
  if (versions[0] != 2 && versions[1] != 2) return kOk;
  const unsigned char rollback[2] = {1, 1};
  if (::pwrite(file, rollback, sizeof rollback, 18) != static_cast<ssize_t>(sizeof rollback))
    return StatusFromErrno(errno);
  return kOk;
}

constexpr const char* kBuildingWhat = "backup";

// The process whose copy a name beside `to` is, "<to>.backup-<pid>-<random>"
// (PrivateBuild's private folder; a file "<to>.backup-<pid>-<n>", with or
// without "-journal", from earlier versions); 0 for any other name.
pid_t BuilderOf(std::string_view name, std::string_view toName) {
  const std::string prefix = std::string(toName) + "." + kBuildingWhat + "-";
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  if (name.ends_with("-journal")) name.remove_suffix(std::string_view("-journal").size());
  pid_t pid = 0;
  const auto [dash, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || pid <= 0 || dash == name.data() + name.size() || *dash != '-') return 0;
  const std::string_view rest(dash + 1, static_cast<std::size_t>(name.data() + name.size() - dash - 1));
  const auto alphanumeric = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), alphanumeric)) return 0;
  return pid;
}

// Removes one leftover named `name` in `folder`: a build folder of this
// account's made under that name, with what it holds, or a file of this
// account's. Whatever else stands under such a name (a link, another
// account's entry, a folder of this account's that another user who may
// write `folder` renamed to it) is left alone.
void RemoveLeftover(int folder, const char* name) {
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) return;
  if (S_ISREG(st.st_mode)) {
    ::unlinkat(folder, name, 0);
  } else if (S_ISDIR(st.st_mode)) {
    const posix::UniqueFd inside = posix::OpenOwnFolder(folder, name);
    if (!inside.Valid() || !IsBuildFolder(inside.Get(), name)) return;
    ClearFolder(inside.Get());
    ::unlinkat(folder, name, AT_REMOVEDIR);
  }
}

// A backup killed outright (SIGKILL, a power cut) leaves its half-made copy
// beside `to`; the next backup to `to` removes those of processes that are
// gone. A process that still runs keeps its own, whoever it belongs to.
void RemoveLeftovers(int folder, const std::string& toName) {
  DIR* dir = ::fdopendir(::dup(folder));
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t pid = BuilderOf(entry->d_name, toName);
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    RemoveLeftover(folder, entry->d_name);
  }
  ::closedir(dir);
}

}  // namespace
}  // namespace rm::sqlite

namespace rm {

BackupResult BackupKeyedFile(const std::string& from, const std::string& to, const BackupObserver& observer) {
  using namespace sqlite;
  std::chrono::steady_clock::time_point deadline;  // outlives the connection that waits for it
  Database source;
  mode_t mode = 0;
  if (int st = OpenSource(from, source, deadline, mode); st != kOk) return {st, false};
  PrivateBuild build;
  if (int st = build.Locate(to); st != kOk) return {st, true};
  RemoveLeftovers(build.Folder(), build.Name());
  if (int st = build.Begin(kBuildingWhat, 0600); st != kOk) return {st, true};
  if (BackupResult result = CopyInto(source.get(), build, observer); result.status != kOk) return result;
  if (int st = CarryRollbackJournal(build.File()); st != kOk) return {st, true};
  if (::fchmod(build.File(), mode) != 0) return {StatusFromErrno(errno), true};
  const int moved = build.MoveIntoPlace(PrivateBuild::Onto::kAnyEntry);
  return {moved, moved != kOk};
}

}  // namespace rm

#include "platform/recordmanager/keyed_file_tools.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/sqlite/file_names.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"
#include "platform/recordmanager/sqlite/sqlite_journal.h"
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

int OpenSource(const std::string& from, Database& db, std::chrono::steady_clock::time_point& deadline) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return StatusFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kNotKeyedFile;
  // Read-write as a station opens it, though nothing is written: only a
  // connection that may write can roll back a journal left by a crash.
  if (int rc = db.Open(from, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX); rc != SQLITE_OK)
    return StatusFromResult(rc);
  deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMilliseconds);
  sqlite3_busy_handler(db.get(), RetrySoon, &deadline);
  // One read transaction from the definition to the last page copied: one
  // lock to win against busy writers instead of one per statement, and the
  // definition read is that of the pages copied.
  if (int rc = Execute(db.get(), "BEGIN"); rc != SQLITE_OK) return StatusFromResult(rc);
  FileDefinition definition;
  return ReadDefinition(db.get(), definition);
}

// Pages per step of the copy (a megabyte): the caller hears how far it is
// many times a second, for a call per step that costs nothing beside it.
constexpr int kPagesPerStep = 256;

// Copies every page as of one moment. The source's read transaction, begun
// in OpenSource, holds its lock from the first step to the last, so that no
// station changes the file between two steps (which would start the copy
// again, and might never let it end on a busy file).
BackupResult CopyInto(sqlite3* source, const std::string& building, const BackupObserver& observer) {
  Database copy;
  if (int rc = copy.Open(building, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
      rc != SQLITE_OK)
    return {(rc & 0xff) == SQLITE_CANTOPEN ? StatusOfCreating(building) : StatusFromResult(rc), true};
  sqlite3_busy_timeout(copy.get(), kLockWaitMilliseconds);
  if (int rc = ConfigureJournal(copy.get()); rc != SQLITE_OK) return {StatusFromResult(rc), true};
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
  // The source's header came along; a source still in write-ahead-log mode
  // would hand its mode on.
  ConfigureJournal(copy.get());
  FlushToDatabaseFile(copy.get());
  return {kOk, false};
}

constexpr const char* kBuildingWhat = "backup";

// The process whose copy a name beside `to` is, "<to>.backup-<pid>-<n>" with
// or without "-journal" (file_names.h's BuildingName); 0 for any other name.
pid_t BuilderOf(std::string_view name, std::string_view toName) {
  const std::string prefix = std::string(toName) + "." + kBuildingWhat + "-";
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  if (name.ends_with("-journal")) name.remove_suffix(std::string_view("-journal").size());
  pid_t pid = 0;
  const auto [dash, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || pid <= 0 || dash == name.data() + name.size() || *dash != '-') return 0;
  const std::string_view serial(dash + 1, static_cast<std::size_t>(name.data() + name.size() - dash - 1));
  if (serial.empty() || serial.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  return pid;
}

// A backup killed outright (SIGKILL, a power cut) leaves its half-made copy
// beside `to`; the next backup to `to` removes those of processes that are
// gone. A process that still runs keeps its own, whoever it belongs to.
void RemoveLeftovers(const std::string& to) {
  const auto slash = to.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  const std::string toName = slash == std::string::npos ? to : to.substr(slash + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t pid = BuilderOf(entry->d_name, toName);
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlink((folder + "/" + entry->d_name).c_str());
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
  if (int st = OpenSource(from, source, deadline); st != kOk) return {st, false};
  RemoveLeftovers(to);
  const std::string building = BuildingName(to, kBuildingWhat);
  if (observer.building) observer.building(building);
  RemoveDatabase(building);
  BackupResult result = CopyInto(source.get(), building, observer);
  // The copy's own journal, which its connection kept, goes with it.
  ::unlink((building + "-journal").c_str());
  if (result.status == kOk && std::rename(building.c_str(), to.c_str()) != 0) result = {StatusFromErrno(errno), true};
  if (result.status != kOk) {
    RemoveDatabase(building);
    return result;
  }
  SyncFolderOf(to);
  return result;
}

}  // namespace rm

#include "platform/recordmanager/sqlite/sqlite_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"
#include "platform/recordmanager/sqlite/sqlite_journal.h"
#include "platform/recordmanager/sqlite/sqlite_keyed_file.h"
#include "platform/recordmanager/sqlite/sqlite_schema.h"
#include "platform/recordmanager/sqlite/sqlite_status.h"
#include "platform/posix/unique_fd.h"

namespace rm::sqlite {
namespace {

int StatusFromErrno(int error) {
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

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void RemoveDatabase(const std::string& path) {
  ::unlink(path.c_str());
  ::unlink((path + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
  ::unlink((path + "-journal").c_str());
}

}  // namespace

int SqliteBackend::Open(const std::string& name, std::shared_ptr<KeyedFile>& file) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return StatusFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kNotKeyedFile;
  if (::access(name.c_str(), R_OK) != 0) return StatusFromErrno(errno);

  std::erase_if(open_, [](const auto& entry) { return entry.second.expired(); });
  const FileIdentity identity{st.st_dev, st.st_ino};
  if (auto it = open_.find({identity.device, identity.inode}); it != open_.end()) {
    file = it->second.lock();
    return kOk;
  }
  std::unique_ptr<SqliteKeyedFile> opened;
  if (int status = SqliteKeyedFile::Open(name, identity, opened); status != kOk) return status;
  file = std::move(opened);
  open_[{identity.device, identity.inode}] = file;
  return kOk;
}

int SqliteBackend::Create(const std::string& name, const FileDefinition& definition) {
  if (!DefinitionProblem(definition).empty()) return kNotKeyedFile;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) return kFileExists;
  if (errno != ENOENT) return StatusFromErrno(errno);

  // The file is built under a name of its own and linked into place only when
  // complete, so that no station ever opens a half-made keyed file, and a
  // name taken meanwhile is not overwritten.
  static std::atomic<unsigned> serial{0};
  const std::string building = name + ".creating-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  RemoveDatabase(building);
  int status = kOk;
  {
    Database db;
    const int rc = db.Open(building, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    if (rc != SQLITE_OK) {
      status = (rc & 0xff) == SQLITE_CANTOPEN ? StatusFromErrno(errno) : StatusFromResult(rc);
    } else if (ConfigureJournal(db.get()) != SQLITE_OK) {
      status = kIoError;
    } else if (const int created = CreateSchema(db.get(), definition); created != SQLITE_OK) {
      status = StatusFromResult(created);
    }
  }
  if (status == kOk && ::link(building.c_str(), name.c_str()) != 0)
    status = errno == EEXIST ? kFileExists : StatusFromErrno(errno);
  RemoveDatabase(building);
  if (status != kOk) return status;

  posix::UniqueFd directory(::open(DirectoryOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Valid()) ::fsync(directory.Get());
  return kOk;
}

}  // namespace rm::sqlite

namespace rm {

std::shared_ptr<Backend> MakeSqliteBackend() { return std::make_shared<sqlite::SqliteBackend>(); }

}  // namespace rm

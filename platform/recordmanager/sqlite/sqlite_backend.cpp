// The embedded store: a keyed file is an SQLite database of its own.
#include "platform/recordmanager/backend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/sqlite/file_names.h"
#include "platform/recordmanager/sqlite/sqlite_handles.h"
#include "platform/recordmanager/sqlite/sqlite_history.h"
#include "platform/recordmanager/sqlite/sqlite_keyed_file.h"
#include "platform/recordmanager/sqlite/sqlite_schema.h"
#include "platform/recordmanager/sqlite/sqlite_status.h"

namespace rm::sqlite {
namespace {

class SqliteBackend final : public Backend {
 public:
  SqliteBackend(ChangeAuthor author, std::shared_ptr<StoreTally> tally)
      : author_(std::move(author)), tally_(std::move(tally)) {}
  // The same file is the same device and inode, by whatever name.
  int Identify(const std::string& name, std::string& identity) override;
  int Open(const std::string& name, std::unique_ptr<StoreFile>& file) override;
  int Create(const std::string& name, const FileDefinition& definition) override;
  std::string TakeRefusal() override;

 private:
  ChangeAuthor author_;
  std::shared_ptr<StoreTally> tally_;  // shared with the files opened, which may outlive this
};

// The file at `name`, if it may be a keyed file: a status.
int Look(const std::string& name, FileIdentity& identity) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return StatusFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kNotKeyedFile;
  if (::access(name.c_str(), R_OK) != 0) return StatusFromErrno(errno);
  // An empty file holds no definition. Answered here, because SQLite, on
  // opening an empty database, deletes the journal kept beside the name.
  if (st.st_size == 0) return kNotKeyedFile;
  identity = FileIdentity{st.st_dev, st.st_ino};
  return kOk;
}

}  // namespace

int SqliteBackend::Identify(const std::string& name, std::string& identity) {
  FileIdentity found;
  if (int status = Look(name, found); status != kOk) return status;
  identity = std::to_string(found.device) + ":" + std::to_string(found.inode);
  return kOk;
}

int SqliteBackend::Open(const std::string& name, std::unique_ptr<StoreFile>& file) {
  FileIdentity identity;
  if (int status = Look(name, identity); status != kOk) return status;
  std::unique_ptr<SqliteKeyedFile> opened;
  if (int status = SqliteKeyedFile::Open(name, identity, author_, tally_, opened); status != kOk) return status;
  file = std::move(opened);
  return kOk;
}

int SqliteBackend::Create(const std::string& name, const FileDefinition& definition) {
  if (!DefinitionProblem(definition).empty()) return kNotKeyedFile;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) return kFileExists;
  if (errno != ENOENT) return StatusFromErrno(errno);

  // Built where no one else can reach it, and moved onto the name only when
  // complete and only while the name is free: no station ever opens a
  // half-made keyed file, and a name taken meanwhile is not overwritten. Made
  // read and write for whom the umask allows, as any new data file.
  PrivateBuild build;
  if (int status = build.Locate(name); status != kOk) return status;
  if (int status = build.Begin("creating", 0666); status != kOk) return status;
  {
    Database db;
    if (const int rc = build.Open(db); rc != SQLITE_OK) return StatusFromResult(rc);
    if (const int created = CreateSchema(db, definition); created != SQLITE_OK) return StatusFromResult(created);
    if (const int history = CreateHistorySchema(db); history != SQLITE_OK) return StatusFromResult(history);
  }
  return build.MoveIntoPlace(PrivateBuild::Onto::kFreeName);
}

std::string SqliteBackend::TakeRefusal() { return sqlite::TakeRefusal(); }

}  // namespace rm::sqlite

namespace rm {

std::shared_ptr<Backend> MakeSqliteBackend(ChangeAuthor author, std::shared_ptr<StoreTally> tally) {
  return std::make_shared<sqlite::SqliteBackend>(std::move(author), std::move(tally));
}

}  // namespace rm

#include "platform/recordmanager/engine.h"
#include "platform/recordmanager/postgres/pg_name.h"

namespace rm {
namespace {

// Hands every name to the store it points at, making each store when it is
// first needed: a program that only ever names files never connects to a
// server, and one that names only servers never touches SQLite.
class BackendByName final : public Backend {
 public:
  explicit BackendByName(ChangeAuthor author) : author_(std::move(author)) {}
  int Open(const std::string& name, std::shared_ptr<KeyedFile>& file) override { return For(name).Open(name, file); }
  int Create(const std::string& name, const FileDefinition& definition) override {
    return For(name).Create(name, definition);
  }
  std::string TakeRefusal() override {
    std::string file = file_ ? file_->TakeRefusal() : std::string();
    std::string server = server_ ? server_->TakeRefusal() : std::string();
    return server.empty() ? file : server;
  }

 private:
  Backend& For(const std::string& name) {
    std::shared_ptr<Backend>& backend = IsServerName(name) ? server_ : file_;
    if (!backend) backend = IsServerName(name) ? MakePostgresBackend(author_) : MakeSqliteBackend(author_);
    return *backend;
  }
  ChangeAuthor author_;
  std::shared_ptr<Backend> file_, server_;
};

}  // namespace

bool IsServerName(std::string_view name) { return pg::IsServerName(name); }

std::string ServerNameProblem(std::string_view name) {
  pg::ServerName parsed;
  return pg::ParseServerName(name, parsed);
}

std::string NameForPeople(std::string_view name) {
  return pg::NameForPeople(name);
}

int CreateKeyedFile(const std::string& name, const FileDefinition& definition) {
  return MakeBackend()->Create(name, definition);
}

int OpenKeyedFile(const std::string& name, ChangeAuthor author, std::shared_ptr<KeyedFile>& file) {
  return MakeBackend(std::move(author))->Open(name, file);
}

std::shared_ptr<Backend> MakeBackend(ChangeAuthor author) { return std::make_shared<BackendByName>(std::move(author)); }

std::unique_ptr<RecordManager> MakeRecordManager(ChangeAuthor author) {
  return MakeRecordManager(MakeBackend(std::move(author)));
}

std::unique_ptr<RecordManager> MakeRecordManager() { return MakeRecordManager(MakeBackend()); }

}  // namespace rm

#include "platform/recordmanager/postgres/pg_backend.h"

#include "platform/recordmanager/postgres/pg_keyed_file.h"
#include "platform/recordmanager/postgres/pg_name.h"
#include "platform/recordmanager/postgres/pg_schema.h"
#include "platform/recordmanager/postgres/pg_session.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

class PgBackend final : public Backend {
 public:
  explicit PgBackend(ChangeAuthor author) : author_(std::move(author)) {}
  // The same file is the same name: position blocks that name it share
  // one connection and its prepared statements, until that connection fails.
  int Identify(const std::string& name, std::string& identity) override;
  int Open(const std::string& name, std::unique_ptr<StoreFile>& file) override;
  int Create(const std::string& name, const FileDefinition& definition) override;

 private:
  ChangeAuthor author_;
};

}  // namespace

int PgBackend::Identify(const std::string& name, std::string& identity) {
  ServerName server;
  if (!ParseServerName(name, server).empty()) return kFileNotFound;
  identity = name;
  return kOk;
}

int PgBackend::Open(const std::string& name, std::unique_ptr<StoreFile>& file) {
  ServerName server;
  if (!ParseServerName(name, server).empty()) return kFileNotFound;
  std::unique_ptr<PgKeyedFile> opened;
  if (int status = PgKeyedFile::Open(server, author_, opened); status != kOk) return status;
  file = std::move(opened);
  return kOk;
}

int PgBackend::Create(const std::string& name, const FileDefinition& definition) {
  ServerName server;
  if (!ParseServerName(name, server).empty()) return kFileNotFound;
  if (!DefinitionProblem(definition).empty()) return kNotKeyedFile;
  std::unique_ptr<Session> session;
  bool reused = false;
  if (int status = TakeSession(server.connection, session, reused); status != kOk) return status;
  const int status = CreateKeyedFileTables(session->connection, server.file, definition);
  ReturnSession(server.connection, std::move(session));
  return status;
}

Backend* NewPgBackend(const ChangeAuthor& author) { return new PgBackend(author); }

}  // namespace rm::pg

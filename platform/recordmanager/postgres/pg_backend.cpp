#include "platform/recordmanager/postgres/pg_backend.h"

#include <cerrno>

#include "platform/recordmanager/postgres/pg_keyed_file.h"
#include "platform/recordmanager/postgres/pg_name.h"
#include "platform/recordmanager/postgres/pg_refusal.h"
#include "platform/recordmanager/postgres/pg_schema.h"
#include "platform/recordmanager/postgres/pg_schema_check.h"
#include "platform/recordmanager/postgres/pg_session.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

class PgBackend final : public Backend {
 public:
  PgBackend(ChangeAuthor author, SharedWaitObserver waits)
      : author_(std::move(author)), sessions_(std::make_shared<SessionPool>(std::move(waits))) {}
  // The server's or libpq's words for this thread's last refusal.
  std::string TakeRefusal() override { return TakeFailure(); }
  // The same file is the same name: position blocks that name it share
  // one connection and its prepared statements, until that connection fails.
  int Identify(const std::string& name, std::string& identity) override;
  int Open(const std::string& name, std::unique_ptr<StoreFile>& file) override;
  int Create(const std::string& name, const FileDefinition& definition) override;
  // The catalog's findings first, which an Open would refuse the file for;
  // without them, the file opened as for any call.
  int AuditSchema(const std::string& name, std::vector<SchemaFinding>& findings) override;
  // Whether the keyed file `name`, found there by a create made again after
  // its answer was lost, is the one the first attempt made.
  bool MadeByLostCreate(const std::string& name, const FileDefinition& definition);

 private:
  ChangeAuthor author_;
  // Kept across a file's Close and the next Open (pg_session.h).
  std::shared_ptr<SessionPool> sessions_;
};

// The server name with the program that connects as its fallback application
// name: the author's program ("NA", "rmutil copy"), or, for a store made
// without one, the name this process was started by. It goes into the
// connection string itself, so that every session made from it (the first
// and every one after a lost connection) carries it.
ServerName Named(ServerName server, const ChangeAuthor& author) {
  server.connection = WithFallbackApplicationName(
      std::move(server.connection),
      author.program.empty() ? std::string_view(program_invocation_short_name) : std::string_view(author.program));
  return server;
}

// A name that names no keyed file is refused before any server is asked.
bool Parsed(const std::string& name, ServerName& server) {
  const std::string problem = ParseServerName(name, server);
  if (!problem.empty()) NoteFailure(problem);
  return problem.empty();
}

}  // namespace

int PgBackend::Identify(const std::string& name, std::string& identity) {
  ServerName server;
  if (!Parsed(name, server)) return kFileNotFound;
  identity = name;
  return kOk;
}

int PgBackend::Open(const std::string& name, std::unique_ptr<StoreFile>& file) {
  ServerName server;
  if (!Parsed(name, server)) return kFileNotFound;
  std::unique_ptr<PgKeyedFile> opened;
  if (int status = PgKeyedFile::Open(Named(server, author_), author_, sessions_, opened); status != kOk) return status;
  file = std::move(opened);
  return kOk;
}

int PgBackend::Create(const std::string& name, const FileDefinition& definition) {
  ServerName server;
  if (!Parsed(name, server)) return kFileNotFound;
  if (!DefinitionProblem(definition).empty()) return kNotKeyedFile;
  server = Named(std::move(server), author_);
  const long long deadline = MonotonicMs() + WaitBoundSeconds(server.connection, server.waitSeconds) * 1000LL;
  // A connection lost under the create (a failover, a server gone silent)
  // leaves its outcome unknown: it is made again, within the name's wait
  // bound, on whichever server then takes writes.
  for (bool lost = false;;) {
    std::unique_ptr<Session> session;
    bool reused = false;
    if (int status = sessions_->Take(server.connection, session, reused, deadline); status != kOk) return status;
    const int status = CreateKeyedFileTables(session->connection, server.file, definition);
    const bool lostNow = status == kIoError && session->connection.Broken();
    sessions_->Return(server.connection, std::move(session));
    if (lostNow && MonotonicMs() < deadline) {
      lost = true;
      continue;
    }
    // The file there after a create whose answer was lost is the one it
    // made when it is empty and of its definition.
    if (status == kFileExists && lost) return MadeByLostCreate(name, definition) ? kOk : status;
    return status;
  }
}

int PgBackend::AuditSchema(const std::string& name, std::vector<SchemaFinding>& findings) {
  ServerName server;
  if (!Parsed(name, server)) return kFileNotFound;
  server = Named(std::move(server), author_);
  const long long deadline = MonotonicMs() + WaitBoundSeconds(server.connection, server.waitSeconds) * 1000LL;
  std::unique_ptr<Session> session;
  bool reused = false;
  if (int st = sessions_->Take(server.connection, session, reused, deadline); st != kOk) return st;
  const int st = ReadSchemaFindings(session->connection, server.file, findings);
  sessions_->Return(server.connection, std::move(session));
  if (st != kOk) return st;
  for (const SchemaFinding& f : findings)
    if (f.what != SchemaFinding::What::kMissing) return kOk;
  std::unique_ptr<StoreFile> file;
  return Open(name, file);
}

bool PgBackend::MadeByLostCreate(const std::string& name, const FileDefinition& definition) {
  std::unique_ptr<StoreFile> file;
  std::int64_t count = -1;
  return Open(name, file) == kOk && file->Definition() == definition && file->CountRecords(count) == kOk &&
         count == 0;
}

Backend* NewPgBackend(const ChangeAuthor& author, SharedWaitObserver waits) {
  return new PgBackend(author, std::move(waits));
}

}  // namespace rm::pg

// Keyed files on a PostgreSQL server, named by a connection URI with a
// `file` parameter (pg_name.h).
#pragma once

#include <memory>
#include <string>

#include "platform/recordmanager/backend.h"

namespace rm::pg {

class PgBackend final : public Backend {
 public:
  explicit PgBackend(ChangeAuthor author) : author_(std::move(author)) {}
  // The same file is the same name: position blocks that name it share
  // one connection and its prepared statements, until that connection fails.
  int Identify(const std::string& name, std::string& identity) override;
  int Open(const std::string& name, std::unique_ptr<StoreFile>& file) override;
  int Create(const std::string& name, const FileDefinition& definition) override;
  std::string TakeRefusal() override;

 private:
  ChangeAuthor author_;
};

}  // namespace rm::pg

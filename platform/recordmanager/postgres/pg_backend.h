// Keyed files on a PostgreSQL server, named by a connection URI with a
// `file` parameter (pg_name.h).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/recordmanager/backend.h"

namespace rm::pg {

class PgKeyedFile;

class PgBackend final : public Backend {
 public:
  explicit PgBackend(ChangeAuthor author) : author_(std::move(author)) {}
  int Open(const std::string& name, std::shared_ptr<KeyedFile>& file) override;
  int Create(const std::string& name, const FileDefinition& definition) override;
  std::string TakeRefusal() override;

 private:
  ChangeAuthor author_;
  // Position blocks that open the same name share one connection and its
  // prepared statements, until that connection fails.
  std::map<std::string, std::weak_ptr<PgKeyedFile>> open_;
};

}  // namespace rm::pg

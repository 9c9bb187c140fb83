// The embedded store: a keyed file is an SQLite database of its own.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include <sys/types.h>

#include "platform/recordmanager/backend.h"

namespace rm::sqlite {

class SqliteBackend final : public Backend {
 public:
  explicit SqliteBackend(ChangeAuthor author) : author_(std::move(author)) {}
  int Open(const std::string& name, std::shared_ptr<KeyedFile>& file) override;
  int Create(const std::string& name, const FileDefinition& definition) override;
  std::string TakeRefusal() override;

 private:
  ChangeAuthor author_;
  // Position blocks that open the same file (the same device and inode, by
  // whatever name) share one connection and its prepared statements.
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<KeyedFile>> open_;
};

}  // namespace rm::sqlite

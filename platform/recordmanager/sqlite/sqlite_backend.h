// The embedded store: a keyed file is an SQLite database of its own.
#pragma once

#include <memory>
#include <utility>

#include "platform/recordmanager/backend.h"

namespace rm::sqlite {

class SqliteBackend final : public Backend {
 public:
  explicit SqliteBackend(ChangeAuthor author) : author_(std::move(author)) {}
  // The same file is the same device and inode, by whatever name.
  int Identify(const std::string& name, std::string& identity) override;
  int Open(const std::string& name, std::unique_ptr<StoreFile>& file) override;
  int Create(const std::string& name, const FileDefinition& definition) override;
  std::string TakeRefusal() override;

 private:
  ChangeAuthor author_;
};

}  // namespace rm::sqlite

// The same SQL the record manager runs, called directly on its own
// connection: the yardstick of the engine's overhead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/recordmanager/sqlite/sqlite_handles.h"
#include "platform/recordmanager/sqlite/sqlite_statements.h"
#include "record/address_record.h"

namespace rmbench {

class DirectFile {
 public:
  explicit DirectFile(const std::string& path);
  // One seek; the row's data copied out as the engine copies it. False at
  // the end. kAfter and kBefore move from the row last read.
  bool Seek(int key, rm::Seek how, std::string_view value = {});
  bool Exists(int key, std::string_view value);
  std::int64_t Count();
  // Each in a transaction of its own, with the statements the engine runs:
  // the kept record count and sequence beside the record itself.
  void Insert(std::string_view record);
  void Update(std::string_view record);  // the row last read
  void Delete();                         // the row last read
  // The INSERT alone: what keeping the count costs, by difference.
  void InsertWithoutCount(std::int64_t id, std::string_view record);

  const std::string& Data() const { return data_; }

 private:
  void Run(sqlite3_stmt* stmt);
  void BindInsert(std::int64_t id, std::string_view record);

  rm::sqlite::Database db_;
  rm::FileDefinition definition_ = AddressFileDefinition();
  rm::sqlite::FileStatements statements_;
  std::string data_;
  std::int64_t id_ = 0, version_ = 0, order_ = 0, s1_ = 0;
};

}  // namespace rmbench

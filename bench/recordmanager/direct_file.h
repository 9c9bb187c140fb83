// The same SQL the record manager runs, bound by the statements' own
// parameter lists and called directly on its own connection: the yardstick
// of the engine's overhead. Its changes write no
// history entry, so that beside the engine's they also show what the
// history costs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recordmanager/sqlite/sqlite_handles.h"
#include "platform/recordmanager/sqlite/sqlite_statements.h"
#include "record/address_record.h"

namespace rmbench {

// How a connection journals its changes. The record manager's own
// configuration, or another one to measure it against: a journal_mode, a
// synchronous level, and for a write-ahead log the checkpoint run after each
// commit (-1: none).
struct Journal {
  const char* name = "record manager";
  const char* mode = nullptr;  // nullptr: the record manager's configuration
  const char* synchronous = "FULL";
  int checkpoint = -1;
};

class DirectFile {
 public:
  explicit DirectFile(const std::string& path, Journal journal = {});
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
  void Commit();
  sqlite3_stmt* BindInsert(std::int64_t id, std::string_view record);

  rm::sqlite::Database db_;
  Journal journal_;
  rm::FileDefinition definition_ = AddressFileDefinition();
  rm::sqlite::FileStatements statements_;
  std::string data_;
  std::int64_t id_ = 0, version_ = 0, order_ = 0;
  std::vector<std::int64_t> orders_ = std::vector<std::int64_t>(definition_.keys.size());  // each key's, as read
};

}  // namespace rmbench

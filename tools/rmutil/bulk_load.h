// Many inserts into a keyed file as one transaction: all of them, or, when
// the load stops on a bad record, none.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/recordmanager/keyed_file_tools.h"

namespace rmutil {

class BulkLoad {
 public:
  // Opens `file` and begins, the inserts signed with `author` in the file's
  // history; throws Failure naming it.
  BulkLoad(const std::string& file, rm::ChangeAuthor author);
  // Without a Commit, nothing of the load stays.
  ~BulkLoad();
  BulkLoad(const BulkLoad&) = delete;
  BulkLoad& operator=(const BulkLoad&) = delete;

  const rm::FileDefinition& Definition() const { return file_->Definition(); }
  // A record manager status: 0, or why the record was refused.
  int Insert(std::string_view record) { return file_->Insert(record); }
  // Throws Failure when the commit fails.
  void Commit();
  // Why an insert of the load failed, for standard error: a duplicate key is
  // the row's fault, named by `where` (the file, the input and the row); any
  // other refusal (access denied, I/O error, disk full, the file locked) is
  // the keyed file's, and naming a row would send the reader to the input.
  std::string InsertProblem(const std::string& where, int status) const;

 private:
  std::string name_;
  std::unique_ptr<rm::KeyedFileLoad> file_;
};

}  // namespace rmutil

#include "tools/rmutil/bulk_load.h"

#include "platform/recordmanager/record_manager.h"
#include "tools/rmutil/failure.h"

namespace rmutil {

BulkLoad::BulkLoad(const std::string& file, rm::ChangeAuthor author)
    : name_(file) {
  if (int st = rm::OpenKeyedFile(file, std::move(author), file_); st != rm::kOk) throw Failure(file + ": " + StatusText(st));
  if (int st = file_->BeginBulk(); st != rm::kOk) throw Failure(file + ": " + StatusText(st));
  open_ = true;
}

BulkLoad::~BulkLoad() {
  if (open_) file_->AbandonBulk();
}

void BulkLoad::Commit() {
  open_ = false;
  if (int st = file_->CommitBulk(); st != rm::kOk) throw Failure(name_ + ": " + StatusText(st));
}

std::string InsertProblem(const std::string& file, const std::string& where, int status) {
  if (status == rm::kDuplicateKey) return where + StatusText(status);
  return file + ": " + StatusText(status);
}

}  // namespace rmutil

#include "tools/rmutil/bulk_load.h"

#include "platform/recordmanager/record_manager.h"
#include "tools/rmutil/failure.h"

namespace rmutil {

BulkLoad::BulkLoad(const std::string& file, rm::ChangeAuthor author)
    : name_(file) {
  if (int st = rm::KeyedFileLoad::Open(file, std::move(author), file_); st != rm::kOk)
    throw Failure(file + ": " + StatusText(st));
  if (int st = file_->Begin(); st != rm::kOk) throw Failure(file + ": " + StatusText(st));
}

// The load abandons itself unless committed.
BulkLoad::~BulkLoad() = default;

void BulkLoad::Commit() {
  if (int st = file_->Commit(); st != rm::kOk) throw Failure(name_ + ": " + StatusText(st));
}

std::string InsertProblem(const std::string& file, const std::string& where, int status) {
  if (status == rm::kDuplicateKey) return where + StatusText(status);
  return file + ": " + StatusText(status);
}

}  // namespace rmutil

/*
 * Wraps one load transaction on a keyed file. The constructor opens the file and begins the
 * transaction, Insert passes each record through, and Commit makes them stay. Without Commit,
 * destroying the object (through the owned KeyedFileLoad) abandons everything inserted.
 */
#include "tools/rmutil/bulk_load.h"

#include "platform/recordmanager/record_manager.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/wait_message.h"

namespace rmutil {

BulkLoad::BulkLoad(const std::string& file, rm::ChangeAuthor author)
    : name_(file) {
  std::string refusal;
  if (int st = rm::KeyedFileLoad::Open(file, std::move(author), file_, &refusal, WaitsOnStandardError()); st != rm::kOk)
    throw Failure(file + ": " + StatusText(st, file, refusal));
  if (int st = file_->Begin(); st != rm::kOk) throw Failure(file + ": " + StatusText(st, file, file_->LastRefusal()));
}

// The load abandons itself unless committed.
BulkLoad::~BulkLoad() = default;

void BulkLoad::Commit() {
  if (int st = file_->Commit(); st != rm::kOk) throw Failure(name_ + ": " + StatusText(st, name_, file_->LastRefusal()));
}

std::string BulkLoad::InsertProblem(const std::string& where, int status) const {
  // A duplicate key gets the row-naming prefix and the bare status; every other status names the
  // file and its last refusal.
  if (status == rm::kDuplicateKey) return where + StatusText(status);
  return name_ + ": " + StatusText(status, name_, file_->LastRefusal());
}

}  // namespace rmutil

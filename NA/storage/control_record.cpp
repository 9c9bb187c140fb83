#include "NA/storage/control_record.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "NA/transfer/transfer_request.h"
#include "platform/recordmanager/record_manager.h"

namespace {

bool Failed(suite::SuiteContext& ctx, int status) { return NoteFailure(ctx, kControlRecordTag, status); }

}  // namespace

bool StoreControlRecord(suite::SuiteContext& ctx, posix::FileCalls& calls) {
  // Closed on every way out.
  posix::OpenedFile file(calls, calls.Open(ctx.ControlFileName.c_str(), O_RDWR | O_CLOEXEC));
  if (!file.Valid()) return Failed(ctx, errno == ENOENT ? rm::kFileNotFound : rm::kIoError);

  const off_t at = kControlRecordOffset;
  std::array<char, kControlRecordLength> record;
  record.fill(' ');  // the bytes a short file lacks read as blanks
  if (posix::ReadAt(calls, file.Get(), record.data(), record.size(), at) < 0) return Failed(ctx, rm::kIoError);

  PutControlFields(ctx, record);

  // A file shorter than three records is extended: the records before the
  // third that it lacks are written as blanks, in the same write as record 3,
  // so that a failed write leaves no half-made extension behind.
  const off_t size = calls.Size(file.Get());
  if (size < 0) return Failed(ctx, rm::kIoError);
  std::string out;
  off_t from = at;
  if (size < at) {
    out.assign(static_cast<std::size_t>(at - size), ' ');
    from = size;
  }
  out.append(record.data(), record.size());
  if (calls.PWrite(file.Get(), out.data(), out.size(), from) != static_cast<ssize_t>(out.size()))
    return Failed(ctx, rm::kIoError);
  // The suite's counters must survive a crash like the records they count.
  if (calls.FSync(file.Get()) != 0) return Failed(ctx, rm::kIoError);
  if (!file.Close()) return Failed(ctx, rm::kIoError);
  return true;
}

#include "NA/storage/control_record.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "NA/flow/transfer_request.h"
#include "platform/recordmanager/record_manager.h"

namespace {

bool Failed(suite::SuiteContext& ctx, int status) { return NoteFailure(ctx, kControlRecordTag, status); }

// A call that failed with errno set, in the system's words.
bool CallFailed(suite::SuiteContext& ctx, std::string& why) {
  why = std::strerror(errno);
  return Failed(ctx, rm::kIoError);
}

}  // namespace

bool StoreControlRecord(suite::SuiteContext& ctx, posix::FileCalls& calls, std::string& why) {
  // Closed on every way out.
  posix::OpenedFile file(calls, calls.Open(ctx.ControlFileName.c_str(), O_RDWR | O_CLOEXEC, why));
  if (!file.Valid()) return Failed(ctx, errno == ENOENT ? rm::kFileNotFound : rm::kIoError);

  const off_t at = kControlRecordOffset;
  std::array<char, kControlRecordLength> record;
  record.fill(' ');  // the bytes a short file lacks read as blanks
  if (posix::ReadAt(calls, file.Get(), record.data(), record.size(), at) < 0) return CallFailed(ctx, why);

  PutControlFields(ctx, record);

  // A file shorter than three records is extended: the records before the
  // third that it lacks are written as blanks, in the same write as record 3,
  // so that a failed write leaves no half-made extension behind.
  const off_t size = calls.Size(file.Get());
  if (size < 0) return CallFailed(ctx, why);
  std::string out;
  off_t from = at;
  if (size < at) {
    out.assign(static_cast<std::size_t>(at - size), ' ');
    from = size;
  }
  out.append(record.data(), record.size());
  const ssize_t written = calls.PWrite(file.Get(), out.data(), out.size(), from);
  if (written < 0) return CallFailed(ctx, why);
  if (written != static_cast<ssize_t>(out.size())) {
    why = "wrote " + std::to_string(written) + " of " + std::to_string(out.size()) + " bytes";
    return Failed(ctx, rm::kIoError);
  }
  // The suite's counters must survive a crash like the records they count.
  if (calls.FSync(file.Get()) != 0) return CallFailed(ctx, why);
  if (!file.Close()) return CallFailed(ctx, why);
  return true;
}

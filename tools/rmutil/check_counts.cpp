#include "tools/rmutil/check_counts.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/file_calls.h"
#include "record/control_record_layout.h"
#include "tools/rmutil/failure.h"

namespace rmutil {

std::string ControlAddressCountText(const std::string& path) {
  posix::SystemFileCalls calls;
  posix::OpenedFile file(calls, calls.Open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) throw Failure(path + ": cannot open the control file: " + std::strerror(errno));
  const RecordField& count = FieldOf(ControlField::AddressCount);
  std::string text(static_cast<std::size_t>(count.width), ' ');  // what a short file lacks reads as blanks
  if (posix::ReadAt(calls, file.Get(), text.data(), text.size(), kControlRecordOffset + count.offset) < 0)
    throw Failure(path + ": cannot read the control file: " + std::strerror(errno));
  return text;
}

}  // namespace rmutil

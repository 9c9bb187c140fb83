#include "tools/rmutil/check_counts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/unique_fd.h"
#include "record/control_record_layout.h"
#include "tools/rmutil/failure.h"

namespace rmutil {

std::string ControlAddressCountText(const std::string& path) {
  posix::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) throw Failure(path + ": cannot open the control file: " + std::strerror(errno));
  const RecordField& count = FieldOf(ControlField::AddressCount);
  std::string text(static_cast<std::size_t>(count.width), ' ');
  const off_t at = kControlRecordOffset + count.offset;
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(file.Get(), text.data() + got, text.size() - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(path + ": cannot read the control file: " + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return text;
}

}  // namespace rmutil

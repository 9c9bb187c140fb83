#include "tools/rmutil/check_counts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "NA/storage/control_record.h"
#include "platform/posix/unique_fd.h"
#include "tools/rmutil/failure.h"

namespace rmutil {
namespace {

constexpr int kAddressCountOffset = 28;
constexpr int kAddressCountWidth = 8;

}  // namespace

std::string ControlAddressCountText(const std::string& path) {
  posix::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) throw Failure(path + ": cannot open the control file: " + std::strerror(errno));
  std::string text(kAddressCountWidth, ' ');
  const off_t at = static_cast<off_t>(kControlRecordNumber - 1) * kControlRecordLength + kAddressCountOffset;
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

std::optional<long> DecimalValue(std::string_view text) {
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::nullopt;
  text = text.substr(begin, text.find_last_not_of(' ') - begin + 1);
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  long value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || !(text[0] >= '0' && text[0] <= '9') || error != std::errc() || stop != text.data() + text.size())
    return std::nullopt;
  return negative ? -value : value;
}

}  // namespace rmutil

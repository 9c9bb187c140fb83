#include "platform/recordmanager/postgres/pg_load_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

// Written and read a piece at a time: memory stays this size.
constexpr std::size_t kPieceBytes = 1 << 20;
// Each record as its id (8 bytes) and its length (4), then its bytes.
constexpr std::size_t kHeaderBytes = 12;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads up to `want` bytes into `into` at its end; false on an error.
bool ReadMore(int fd, std::string& into, std::size_t want) {
  const std::size_t had = into.size();
  into.resize(had + want);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::read(fd, into.data() + had + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  into.resize(had + got);
  return true;
}

void PutNumber(std::string& to, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) to += static_cast<char>(value >> (8 * i));
}

std::uint64_t GetNumber(std::string_view from, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<unsigned char>(from[static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

bool LoadSpool::Open() {
  Close();
  // /var/tmp rather than /tmp, which may be a tmpfs that holds it in memory.
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/var/tmp";
  // O_EXCL: the file can never be given a name afterwards.
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  buffer_.reserve(kPieceBytes + kHeaderBytes);
  return true;
}

void LoadSpool::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

bool LoadSpool::Flush() {
  const bool written = WriteAll(fd_, buffer_);
  buffer_.clear();
  if (!written) Close();
  return written;
}

bool LoadSpool::Append(std::int64_t id, std::string_view data) {
  if (!Usable()) return false;
  PutNumber(buffer_, static_cast<std::uint64_t>(id), 8);
  PutNumber(buffer_, data.size(), 4);
  buffer_.append(data);
  return buffer_.size() < kPieceBytes || Flush();
}

int LoadSpool::Replay(const std::function<int(std::int64_t id, std::string_view data)>& each) {
  if (!Usable() || !Flush() || ::lseek(fd_, 0, SEEK_SET) != 0) return kIoError;
  std::string piece;
  std::size_t at = 0;
  int st = kOk;
  for (bool more = true; st == kOk;) {
    // A record whole in the piece, else more read after what is left.
    const std::string_view rest = std::string_view(piece).substr(at);
    const std::size_t length = rest.size() >= kHeaderBytes ? GetNumber(rest.substr(8), 4) : 0;
    if (rest.size() >= kHeaderBytes && rest.size() >= kHeaderBytes + length) {
      st = each(static_cast<std::int64_t>(GetNumber(rest, 8)), rest.substr(kHeaderBytes, length));
      at += kHeaderBytes + length;
      continue;
    }
    if (!more) {
      if (!rest.empty()) st = kIoError;  // a record cut short
      break;
    }
    piece.erase(0, at);
    at = 0;
    const std::size_t before = piece.size();
    if (!ReadMore(fd_, piece, std::max(kPieceBytes, kHeaderBytes + length))) st = kIoError;
    more = piece.size() > before;
  }
  // The records added after this go on at the end.
  if (::lseek(fd_, 0, SEEK_END) < 0) st = kIoError;
  return st;
}

}  // namespace rm::pg

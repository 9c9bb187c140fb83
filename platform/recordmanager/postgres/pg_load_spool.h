// The records of a load as they went to the server, kept so that a load
// whose connection is lost can be sent again whole: on disk, in a file that
// has no name (O_TMPFILE, mode 0600) in $TMPDIR or /var/tmp, so that no other
// process can open it, it goes with the process, and memory stays flat
// however big the load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rm::pg {

class LoadSpool {
 public:
  LoadSpool() = default;
  LoadSpool(const LoadSpool&) = delete;
  LoadSpool& operator=(const LoadSpool&) = delete;
  ~LoadSpool() { Close(); }

  // Begins empty; false when no such file can be made.
  bool Open();
  void Close() noexcept;
  // Open, and nothing failed to be written since.
  bool Usable() const noexcept { return fd_ >= 0; }
  // Adds a record; closes the spool (false) when it cannot be written.
  bool Append(std::int64_t id, std::string_view data);
  // Hands each record to `each` in the order they were added, stopping at
  // the first status that is not kOk; kIoError when the spool cannot be read.
  int Replay(const std::function<int(std::int64_t id, std::string_view data)>& each);

 private:
  // Writes out what the buffer holds.
  bool Flush();
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace rm::pg

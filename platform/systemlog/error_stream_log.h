// While NA's screen is up, standard error is the terminal it draws on, and a
// library may write there unasked: libpq warns with fprintf(stderr, ...) of a
// password file that others may read ("WARNING: password file ... has group or
// world access"), outside any notice processor, at every connect. Such words
// would land in the middle of the screen, carrying whatever the file's name
// holds. While an ErrorStreamToLog lives, what anything in the process writes
// on standard error goes to the system log instead, a line an entry, made safe
// as every entry is.
#pragma once

#include <thread>

#include "platform/systemlog/system_log.h"

namespace systemlog {

class ErrorStreamToLog {
 public:
  // Longer lines are logged in pieces of this many bytes, so that what is
  // held while a line is read stays bounded whatever is written.
  static constexpr std::size_t kLongestEntry = 1024;

  // Points standard error at a pipe whose other end a thread reads into
  // `log`. Throws std::system_error when it cannot.
  explicit ErrorStreamToLog(SystemLog& log);
  // Standard error back as it was; what was written before is logged.
  ~ErrorStreamToLog();
  ErrorStreamToLog(const ErrorStreamToLog&) = delete;
  ErrorStreamToLog& operator=(const ErrorStreamToLog&) = delete;

 private:
  int saved_ = -1;  // standard error as it was
  std::thread reader_;
};

}  // namespace systemlog

// A seam for file faults: forwards every call to the system's, but fails the
// chosen one with the chosen errno instead of making it, and counts what was
// opened and closed so that a test sees a descriptor left open.
#pragma once

#include <vector>

#include "platform/posix/file_calls.h"

class FailingFileCalls : public posix::FileCalls {
 public:
  enum class Call { Open, PRead, PWrite, Size, FSync, Close };

  // The `nth` call (from 1) of `call` fails with `error` and does nothing.
  void FailNth(Call call, int nth, int error) { rules_.push_back({call, nth, error}); }
  // Descriptors opened and not closed (a failed close closes all the same).
  int OpenCount() const { return opened_ - closed_; }

  using posix::FileCalls::Open;
  int Open(const char* path, int flags, std::string& why) override;
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override;
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
  off_t Size(int fd) override;
  int FSync(int fd) override;
  int Close(int fd) override;

 private:
  struct Rule {
    Call call;
    int nth;
    int error;
  };
  // True, with errno set, when this call of `call` is to fail.
  bool Fails(Call call);

  posix::SystemFileCalls real_;
  std::vector<Rule> rules_;
  int counts_[6] = {};
  int opened_ = 0;
  int closed_ = 0;
};

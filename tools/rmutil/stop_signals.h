// What rmutil puts in order when SIGINT (Ctrl-C), SIGTERM or SIGHUP ends it.
// The command still ends at once, by the signal, as any program does: what
// it had begun in a keyed file is undone by the record manager as after any
// end (all or nothing). What the record manager cannot know of is undone
// here: a half-made copy and its folder beside its destination, and a
// progress line left on the terminal.
#pragma once

#include <string>

namespace rmutil {

// Installs the handlers; main calls it once, before any command.
void HandleStopSignals();

// A file, or a folder that holds only such files, that a stop signal
// removes while this object lives.
class RemovedIfStopped {
 public:
  explicit RemovedIfStopped(const std::string& path);
  ~RemovedIfStopped();
  RemovedIfStopped(const RemovedIfStopped&) = delete;
  RemovedIfStopped& operator=(const RemovedIfStopped&) = delete;

 private:
  int slot_ = -1;  // -1: the name did not fit; nothing is removed
};

// A function that a stop signal calls before the program ends, after the
// files are removed; it may only do what a signal handler may (write(2)).
// One at a time; nullptr for none.
void SetStopHook(void (*hook)());

}  // namespace rmutil

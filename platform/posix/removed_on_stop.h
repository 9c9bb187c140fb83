// What a program is making beside the files people use, that a stop signal
// (SIGINT, SIGTERM, SIGHUP) removes before the program ends: a private folder
// a file is built in, or a new file not yet complete. Whoever makes such a
// thing registers it here for as long as it stands half-made; a program's
// handler of the stop signals calls RemoveOnStop. A program without such a
// handler simply never calls it.
//
// What is removed is what was registered, never merely what a name now
// stands for: a folder is emptied through the descriptor held since it was
// made, and a name is removed only while it stands for the very entry made,
// since another user who may write the folder may have renamed things.
#pragma once

#include <sys/stat.h>

#include <array>
#include <csignal>
#include <string>

namespace posix {

inline constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// Keeps the stop signals away from this thread while it lives: around a step
// that makes a thing and registers it, so that no stop finds it unregistered.
class StopSignalsHeld {
 public:
  StopSignalsHeld() noexcept;
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// A registration, released when the object goes. A thing that does not fit
// (a name too long, all places taken) is not registered.
class RemovedOnStop {
 public:
  // The folder open as `folder`, made by this process as `name` in the folder
  // open as `parent`: a stop removes all it holds, and then the folder.
  static RemovedOnStop Folder(int parent, const std::string& name, int folder) noexcept;
  // The file `made` (its device and inode), made by this process as `name`
  // in the folder open as `parent`: a stop removes it and the side files of
  // the same name ("-journal", "-wal", "-shm") that are this account's own.
  static RemovedOnStop File(int parent, const std::string& name, const struct stat& made) noexcept;

  RemovedOnStop() = default;
  RemovedOnStop(RemovedOnStop&& other) noexcept;
  RemovedOnStop& operator=(RemovedOnStop&& other) noexcept;
  ~RemovedOnStop();
  RemovedOnStop(const RemovedOnStop&) = delete;
  RemovedOnStop& operator=(const RemovedOnStop&) = delete;

  // Lets go: the thing is complete, or gone.
  void Release() noexcept;

 private:
  explicit RemovedOnStop(int slot) noexcept : slot_(slot) {}
  int slot_ = -1;
};

// Removes everything registered. Calls only what a signal handler may.
void RemoveOnStop() noexcept;

}  // namespace posix

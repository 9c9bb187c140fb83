// The files around a database on disk: its side files, the private folder a
// new one is built in, and what a failed system call on them means as a
// status.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/posix/removed_on_stop.h"
#include "platform/posix/unique_fd.h"

namespace rm::sqlite {

class Database;

// The status for `error` (an errno) of a call on a keyed file's name.
int StatusFromErrno(int error) noexcept;

// The journal beside a database holds page images of it and, kept between
// changes, stays there: it must never be open to more people than the
// database itself, whatever the umask and whatever chmod or chgrp did to the
// database since the journal was made. Gives the journal at `journal` the
// permission bits of the database at `database`, and its group where the
// system allows it (else the journal's own group loses its access). Nothing
// when there is no journal, or when it is another account's to change.
void MatchJournalToDatabase(const std::string& database, const std::string& journal) noexcept;

// Removes every entry but folders from the folder open as `folder`; a link
// is removed, never followed.
void ClearFolder(int folder) noexcept;

// Marks the folder open as `folder`, made by this process as `name`, as a
// build folder (PrivateBuild's): a file in it, which only this account may
// make there, holding its name. A status.
int MarkBuildFolder(int folder, const std::string& name);
// True when the folder open as `folder`, found under `name`, is a build
// folder of this account's made under that very name: one that was renamed
// since (a build folder of another destination, or any folder of this
// account's that someone who may write its parent put under a build
// folder's name) is not.
bool IsBuildFolder(int folder, const std::string& name);

// A keyed file built where no other account can reach it, then moved onto its
// name whole, so that no station ever opens a half-made file. Another user
// who may write the destination's folder must not be able to have the build
// write anywhere else: the folder the administrator names is trusted (its
// path is resolved once and held open), what stands in it is not. The file
// is built in a private folder made in it, "NAME.WHAT-PID-RANDOM" (the
// process id lets a later run tell the leftovers of a process that is gone),
// under a random name of its own; SQLite opens it refusing a link in any part
// of the path, and keeps its journal in memory, so that it never makes a side
// file by name. Whatever is left of the build goes when it ends.
class PrivateBuild {
 public:
  PrivateBuild() = default;
  PrivateBuild(const PrivateBuild&) = delete;
  PrivateBuild& operator=(const PrivateBuild&) = delete;
  ~PrivateBuild();

  // Opens the folder of `destination`. A status: the folder missing or not
  // a folder.
  int Locate(const std::string& destination);
  // Makes the private folder in it, marked as a build folder, and an empty
  // file in that with the permission bits `mode`, as the umask allows. A
  // stop signal (posix/removed_on_stop.h) removes the folder with all it
  // holds until the build ends. A status: the folder may not be written,
  // say.
  int Begin(const char* what, mode_t mode);
  // Opens the file for building (an SQLite result code).
  int Open(Database& db) const;
  // The file's path, and the file itself.
  const std::string& Path() const noexcept { return path_; }
  int File() const noexcept { return file_.Get(); }
  // The destination's folder, and the destination's name in it.
  int Folder() const noexcept { return folder_.Get(); }
  const std::string& Name() const noexcept { return name_; }

  enum class Onto { kFreeName, kAnyEntry };
  // Puts the complete file on disk and moves it onto the destination's name:
  // only while the name is free (kFileExists otherwise), or over whatever
  // stands there, a link replaced rather than followed. Side files of an
  // earlier file of that name go: a journal left hot by a crash would
  // otherwise be played back into the new file. A status.
  int MoveIntoPlace(Onto onto);

 private:
  posix::UniqueFd folder_, private_, file_;
  std::string folderPath_, name_, privateName_, fileName_, path_;
  posix::RemovedOnStop removedOnStop_;  // let go before the folders are closed
};

}  // namespace rm::sqlite

// Which file a name stands for: its device and inode. A keyed file remembers
// the identity of the file it opened, and before every change makes sure the
// name still stands for it: a file removed, renamed away or replaced under an
// open connection must not take a change that the operator believes is in the
// file at the name, and SQLite names its journal after the name, so a journal
// written then would belong to the file now at the name.
#pragma once

#include <sys/types.h>

#include <string>

namespace rm::sqlite {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` (following symbolic links): a status of
// record_manager.h, kOk with `identity` filled in.
int IdentifyFile(const std::string& path, FileIdentity& identity);

// kOk when `path` still stands for `opened`; kFileNotFound when nothing is at
// the name any more; kIoError when another file stands there (or the name
// cannot be looked at).
int CheckFileAtName(const std::string& path, const FileIdentity& opened);

}  // namespace rm::sqlite

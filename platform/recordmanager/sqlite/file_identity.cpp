#include "platform/recordmanager/sqlite/file_identity.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/recordmanager/record_manager.h"

namespace rm::sqlite {

int IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? kFileNotFound : kIoError;
  identity = {st.st_dev, st.st_ino};
  return kOk;
}

int CheckFileAtName(const std::string& path, const FileIdentity& opened) {
  FileIdentity now;
  if (int st = IdentifyFile(path, now); st != kOk) return st;
  // While the opened file is held open its inode cannot be handed to another
  // file, so an equal identity is the same file.
  return now == opened ? kOk : kIoError;
}

}  // namespace rm::sqlite

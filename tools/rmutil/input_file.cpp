#include "tools/rmutil/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tools/rmutil/failure.h"

namespace rmutil {

InputFile::InputFile(const std::optional<std::string>& path) {
  if (!path) {
    file_ = stdin;
    name_ = "standard input";
    return;
  }
  name_ = *path;
  file_ = std::fopen(path->c_str(), "rb");
  if (file_ == nullptr) throw Failure(*path + ": " + std::strerror(errno));
  // A directory opens for reading here, and its first read fails: say what
  // it is rather than that it holds nothing.
  struct stat info {};
  if (::fstat(::fileno(file_), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file_);
    throw Failure(*path + ": " + std::strerror(EISDIR));
  }
  owned_ = true;
}

InputFile::~InputFile() {
  if (owned_) std::fclose(file_);
}

void InputFile::CheckRead() const {
  if (std::ferror(file_)) throw Failure(name_ + ": read error");
}

}  // namespace rmutil

#include "tools/rmutil/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tools/rmutil/failure.h"

namespace rmutil {
namespace {

// The system's reason in the lower case that the rest of the line is in:
// "no such file or directory".
std::string ErrorText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

InputFile::InputFile(const std::optional<std::string>& path) {
  if (!path) {
    file_ = stdin;
    name_ = "standard input";
    return;
  }
  name_ = *path;
  file_ = std::fopen(path->c_str(), "rb");
  if (file_ == nullptr) throw Failure(*path + ": " + ErrorText(errno));
  // A folder opens for reading here, and its first read fails: say what it
  // is rather than that it holds nothing.
  struct stat info {};
  if (::fstat(::fileno(file_), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file_);
    throw Failure(*path + ": is a folder");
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

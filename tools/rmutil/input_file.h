// The input of load and import-csv: a named file, or standard input.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace rmutil {

class InputFile {
 public:
  // Throws Failure when the file cannot be opened.
  explicit InputFile(const std::optional<std::string>& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::FILE* get() const { return file_; }
  // How error messages name it.
  const std::string& Name() const { return name_; }
  // Throws Failure when reading failed (rather than ended).
  void CheckRead() const;

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::string name_;
};

}  // namespace rmutil

// Standard output, buffered for streams of many records, and checked: a
// full disk or a closed pipe fails the command instead of passing silently.
#pragma once

#include <string>
#include <string_view>

namespace rmutil {

class Output {
 public:
  // `file` names the keyed file in error messages.
  explicit Output(std::string file);
  void Write(std::string_view bytes);
  // Flushes; throws Failure when anything could not be written.
  void Finish();

 private:
  std::string file_;
};

}  // namespace rmutil

// The faulty lines of an import, gathered in one run so that a file with
// several faults takes one run to mend rather than one a fault. The first
// kShownFaultyLines are told, each on a line of its own; past them, one line
// says how many more there were. Only faults cost memory: a clean line costs
// nothing.
#pragma once

#include <string>
#include <vector>

namespace rmutil {

inline constexpr long kShownFaultyLines = 100;

class FaultyLines {
 public:
  // `input` names the file and the input (as "FILE: INPUT"), for the last
  // line past the shown ones.
  explicit FaultyLines(std::string input) : input_(std::move(input)) {}

  // One faulty line's message, naming the line and the fault.
  void Add(std::string message);
  bool Any() const { return count_ > 0; }
  // Throws Failures with the shown lines, past them how many more, and last
  // `afterword` when it is not empty; nothing when no line was faulty.
  void ThrowIfAny(const std::string& afterword = {}) const;

 private:
  std::string input_;
  std::vector<std::string> shown_;
  long count_ = 0;
};

}  // namespace rmutil

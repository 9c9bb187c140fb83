/*
 * Counts every fault but keeps only the first kShownFaultyLines messages, so ThrowIfAny can throw
 * them as one Failures.
 */
#include "tools/rmutil/faulty_lines.h"

#include "tools/rmutil/failure.h"

namespace rmutil {

void FaultyLines::Add(std::string message) {
  if (++count_ <= kShownFaultyLines) shown_.push_back(std::move(message));
}

void FaultyLines::ThrowIfAny(const std::string& afterword) const {
  if (count_ == 0) return;
  std::vector<std::string> lines = shown_;
  // For 103 faults, the 100 kept are followed by "FILE: INPUT: 3 more faulty lines".
  if (const long more = count_ - kShownFaultyLines; more > 0)
    lines.push_back(input_ + ": " + std::to_string(more) + " more faulty " + (more == 1 ? "line" : "lines"));
  if (!afterword.empty()) lines.push_back(afterword);
  throw Failures(std::move(lines));
}

}  // namespace rmutil

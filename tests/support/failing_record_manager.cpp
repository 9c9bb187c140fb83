/*
 * Counts each call per operation code and, when a rule's count matches, answers that rule's status
 * in place of the real call; LastRefusal then reports nothing for an injected refusal.
 */
#include "tests/support/failing_record_manager.h"

int FailingRecordManager::Calls(std::int16_t operation) const {
  for (const auto& [op, n] : counts_)
    if (op == operation) return n;
  return 0;
}

void FailingRecordManager::Call(std::int16_t& operation, std::int16_t& status, std::span<char> positionBlock,
                                std::span<char> data, std::int16_t& dataLength, std::string& keyBuffer,
                                std::int16_t& keyNumber) {
  int seen = 0;
  for (auto& [op, n] : counts_)
    if (op == operation) seen = ++n;
  // On the first call of an operation, its count starts at 1.
  if (seen == 0) counts_.push_back({operation, seen = 1});
  for (const Rule& r : rules_) {
    if (r.operation == operation && r.nth == seen) {
      status = r.status;
      // A rule with status 0 answers success without a call and leaves the refusal flag as it was.
      if (status != 0) injected_ = true;
      return;
    }
  }
  real_.Call(operation, status, positionBlock, data, dataLength, keyBuffer, keyNumber);
  if (status != 0) injected_ = false;
}

std::string_view FailingRecordManager::LastRefusal() const {
  return injected_ ? std::string_view() : real_.LastRefusal();
}

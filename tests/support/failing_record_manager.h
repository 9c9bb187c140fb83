// A seam for failures: forwards every call to the real record manager, but
// answers a chosen status instead of making the call when a rule matches.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/recordmanager/record_manager.h"

class FailingRecordManager : public rm::RecordManager {
 public:
  explicit FailingRecordManager(rm::RecordManager& real) : real_(real) {}

  // The `nth` call (from 1) of `operation`, counting every call made through
  // this object, answers `status`
  // without reaching the real record manager.
  void FailNth(std::int16_t operation, int nth, std::int16_t status) {
    rules_.push_back({operation, nth, status});
  }
  // Every call of `operation` is counted here.
  int Calls(std::int16_t operation) const;

  void Call(std::int16_t& operation, std::int16_t& status, std::span<char> positionBlock, std::span<char> data,
            std::int16_t& dataLength, std::string& keyBuffer, std::int16_t& keyNumber) override;
  // The real record manager's, unless the last refusal was one answered here.
  std::string_view LastRefusal() const override;
  void SetWaitObserver(rm::WaitObserver observer) override { real_.SetWaitObserver(std::move(observer)); }

 private:
  struct Rule {
    std::int16_t operation;
    int nth;
    std::int16_t status;
  };
  rm::RecordManager& real_;
  std::vector<Rule> rules_;
  std::vector<std::pair<std::int16_t, int>> counts_;
  bool injected_ = false;
};

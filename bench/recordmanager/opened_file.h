// A keyed file open through the record manager as a program holds one, for
// the benchmarks that time its calls.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/recordmanager/record_manager.h"
#include "record_manager_call/record_manager_call.h"

namespace rmbench {

// The record manager, the position block, data and key buffers of one open
// file, the handle that makes calls on them, and customer numbers picked at
// random for the look-ups.
struct OpenedFile {
  // Opens `name`, a file of `records` records; throws when it cannot.
  void Open(const std::string& name, long records);
  // The look-ups' customer numbers, one after another, round again at the end.
  const std::string& Lookup(std::size_t n) const { return lookups[n % lookups.size()]; }

  std::unique_ptr<rm::RecordManager> manager = rm::MakeRecordManager();
  std::array<char, rm::kPositionBlockSize> block{};
  std::array<char, 116> data{};
  std::string key;
  RecordManagerHandle handle{manager.get(), block, data, key};
  std::array<std::string, 4096> lookups;
};

}  // namespace rmbench

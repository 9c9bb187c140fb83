// A keyed file read through the record manager call, as any program of the
// suite reads it: Stat for its definition, then Get First and Get Next.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/record_manager.h"

namespace rmutil {

class RecordReader {
 public:
  // Opens `file`; throws Failure naming it.
  explicit RecordReader(const std::string& file);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  const rm::FileDefinition& Definition() const { return definition_; }
  int PageSize() const { return pageSize_; }
  std::uint32_t RecordCount() const { return count_; }

  // The first, then each next record in the order of `key`; false at the end.
  bool First(int key) { return Read(rm::kGetFirst, key); }
  bool Next(int key) { return Read(rm::kGetNext, key); }
  std::string_view Record() const { return {data_.data(), data_.size()}; }

 private:
  int Call(std::int16_t operation, std::int16_t keyNumber);
  bool Read(std::int16_t operation, int key);

  std::string file_;
  std::unique_ptr<rm::RecordManager> manager_;
  std::array<char, rm::kPositionBlockSize> block_{};
  std::vector<char> data_;
  std::string keyBuffer_;
  std::size_t reported_ = 0;  // the data length the last call gave back
  rm::FileDefinition definition_;
  int pageSize_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace rmutil

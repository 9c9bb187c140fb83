// A keyed file read through the record manager call, as any program of the
// suite reads it: Stat for its definition, then Get First and Get Next.
//
// The records are read in batches, each between a Begin Read and an End Read
// (one read transaction rather than one per record), and handed out only
// after the batch's read has ended: a scan written to a slow reader never
// keeps the stations' changes waiting, and a batch is at most 1,000 records
// or 1 MiB.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/record_manager.h"
#include "record_manager_call/record_manager_call.h"

namespace rmutil {

class RecordReader {
 public:
  // Opens `file`; throws Failure naming it. `author` names who reads (the
  // command, which a server shows as its session's application name); a
  // reader writes nothing, so its login and host are never needed.
  explicit RecordReader(const std::string& file, rm::ChangeAuthor author = {});
  // The same through `manager`, made by the caller (a test that counts what
  // the scan asks of the store).
  RecordReader(const std::string& file, std::unique_ptr<rm::RecordManager> manager);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  const rm::FileDefinition& Definition() const { return definition_; }
  int PageSize() const { return pageSize_; }
  std::uint32_t RecordCount() const { return count_; }

  // The first, then each next record in the order of `key` (the same key
  // throughout a scan); false at the end. A failed read throws Failure once
  // the records read before it have been handed out.
  bool First(int key);
  bool Next(int key);
  std::string_view Record() const { return {batch_.data() + at_ * data_.size(), data_.size()}; }

 private:
  int Call(std::int16_t operation, std::int16_t keyNumber) { return calls_.Call(operation, keyNumber); }
  // Reads the next batch, starting with `operation`; false when it is empty.
  bool ReadBatch(std::int16_t operation, int key);

  std::string file_;
  std::unique_ptr<rm::RecordManager> manager_;
  std::array<char, rm::kPositionBlockSize> block_{};
  std::vector<char> data_;
  std::string keyBuffer_;
  RecordManagerHandle calls_;  // on block_, data_ and keyBuffer_
  std::vector<char> batch_;   // the records of the current batch, back to back
  std::size_t batchRecords_ = 0;
  std::size_t at_ = 0;        // the record handed out last, within the batch
  bool atEnd_ = false;        // the last batch reached the end of the file
  int failed_ = 0;            // the status that stopped the last batch, if any
  std::string refusal_;       // the store's words for it
  rm::FileDefinition definition_;
  int pageSize_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace rmutil

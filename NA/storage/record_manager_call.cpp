#include "NA/storage/record_manager_call.h"

void RecordManagerCall(rm::RecordManager* manager, std::int16_t& operation, std::int16_t& status,
                       std::span<char> positionBlock, std::span<char> data, std::int16_t& dataLength,
                       std::string& keyBuffer, std::int16_t& keyNumber) {
  if (manager == nullptr) {
    status = rm::kNoRecordManager;
    return;
  }
  if (positionBlock.size() < static_cast<std::size_t>(rm::kPositionBlockSize)) {
    status = rm::kPositionBlockShort;
    return;
  }
  manager->Call(operation, status, positionBlock, data, dataLength, keyBuffer, keyNumber);
}

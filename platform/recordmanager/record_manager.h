// The record manager: keyed files of fixed-length records, reached through one
// call with an operation code, in the manner of the resident record managers of
// the PC. The program never sees how files are stored; it passes a 128-byte
// position block per open file, a data buffer, a key buffer and a key number.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace rm {

inline constexpr int kPositionBlockSize = 128;

enum Operation : std::int16_t {
  kOpen = 0,
  kClose = 1,
  kInsert = 2,
  kUpdate = 3,
  kDelete = 4,
  kGetEqual = 5,
  kGetNext = 6,
  kGetPrevious = 7,
  kGetGreaterOrEqual = 9,
  kGetFirst = 12,
  kGetLast = 13,
  kStat = 15,
  kGetEqualKeyOnly = 55,
};

enum Status : std::int16_t {
  kOk = 0,
  kUnknownOperation = 1,
  kIoError = 2,
  kNotOpen = 3,
  kKeyNotFound = 4,
  kDuplicateKey = 5,
  kBadKeyNumber = 6,
  kNoCurrentRecord = 8,
  kEndOfFile = 9,
  kFileNotFound = 12,
  kDiskFull = 18,
  kNoRecordManager = 20,
  kDataBufferShort = 22,
  kPositionBlockShort = 23,
  kNotKeyedFile = 30,
  kAccessDenied = 46,
  kFileExists = 59,  // only from creating a keyed file, never from the call
  kChangedByOther = 80,
  kLocked = 85,
};

// The meaning of a status, for people: rmutil and the status program show it.
std::string_view StatusMeaning(int status);

// The one entry point. Arguments in the order of the classic call: operation,
// status (written), position block, data buffer, data length (in and out), key
// buffer (in and out), key number (the open mode for Open).
class RecordManager {
 public:
  virtual ~RecordManager() = default;
  virtual void Call(std::int16_t& operation, std::int16_t& status, std::span<char> positionBlock,
                    std::span<char> data, std::int16_t& dataLength, std::string& keyBuffer,
                    std::int16_t& keyNumber) = 0;
};

// The record manager over the store each name points at: SQLite, the
// embedded default, or a PostgreSQL server for a postgresql:// name.
std::unique_ptr<RecordManager> MakeRecordManager();

}  // namespace rm

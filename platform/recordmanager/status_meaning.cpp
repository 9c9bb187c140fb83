#include "platform/recordmanager/record_manager.h"

namespace rm {

// The one table of statuses and what they mean; rmutil and the status program
// show these texts, so they are written for the operator, not for developers.
std::string_view StatusMeaning(int status) {
  switch (status) {
    case kOk: return "success";
    case kUnknownOperation: return "unknown operation code";
    case kIoError: return "I/O error (the file cannot be read or written)";
    case kNotOpen: return "file not open for this position block";
    case kKeyNotFound: return "key not found";
    case kDuplicateKey: return "duplicate value for a unique key";
    case kBadKeyNumber: return "key number not defined for the file";
    case kNoCurrentRecord: return "no current record";
    case kEndOfFile: return "end of file";
    case kFileNotFound: return "file not found";
    case kDiskFull: return "disk full";
    case kNoRecordManager: return "no record manager present";
    case kDataBufferShort: return "data buffer shorter than the record";
    case kPositionBlockShort: return "position block shorter than 128 bytes";
    case kNotKeyedFile: return "not a keyed file of this record manager, or its definition is damaged";
    case kAccessDenied: return "access to the file denied";
    case kFileExists: return "the file already exists";
    case kChangedByOther: return "the record was changed or deleted by another station since it was read";
    case kLocked: return "the file stayed locked by another station beyond the wait";
    default: return "unknown status";
  }
}

}  // namespace rm

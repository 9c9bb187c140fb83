// The record manager: keyed files of fixed-length records, reached through one
// call with an operation code, in the manner of the resident record managers of
// the PC. The program never sees how files are stored; it passes a 128-byte
// position block per open file, a data buffer, a key buffer and a key number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/recordmanager/change_history.h"
#include "platform/recordmanager/file_definition.h"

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
  kBeginRead = 60,
  kEndRead = 61,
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

// The statuses each operation answers besides 0:
//
//   Operation                 Statuses
//   0  Open                   1 (open mode not 0), 2, 12, 30, 46, 85
//   1  Close                  3
//   2  Insert                 2, 3, 5, 12, 18, 22, 46, 85
//   3  Update                 2, 3, 5, 8, 12, 18, 22, 46, 80, 85
//   4  Delete                 2, 3, 8, 12, 18, 46, 80, 85
//   5  Get Equal              2, 3, 4, 6, 22, 30, 85
//   6  Get Next               2, 3, 6, 8, 9, 22, 30, 85
//   7  Get Previous           2, 3, 6, 8, 9, 22, 30, 85
//   9  Get Greater or Equal   2, 3, 6, 9, 22, 30, 85
//   12 Get First              2, 3, 6, 9, 22, 30, 85
//   13 Get Last               2, 3, 6, 9, 22, 30, 85
//   15 Stat                   2, 3, 22, 30, 85
//   55 Get Equal, key only    2, 3, 4, 6, 30, 85
//   60 Begin Read             (none)
//   61 End Read               (none)
//
// Any other code answers 1, and any operation 23 when the position block is
// shorter than 128 bytes. Get Next and Get Previous answer 9 rather than 8 on
// a file without records. 12 from a write means the file was removed or
// renamed away since the Open; 2 also stands for a connection to a server
// lost. A call that answers anything but 0 changes nothing in the file; a Get
// that fails keeps the position block's current record.
//
// Begin Read and End Read bracket the reads that belong together, such as
// those of one key's handling or one batch of a scan: between them the reads
// of every file of this record manager see one state of the file, and each
// file is read in one transaction rather than one per call. They nest; the
// outermost End Read ends the reads, and an End Read without a Begin Read
// does nothing. A change between them ends its file's reads first and still
// commits on its own, so it is as durable as any other. They take no file:
// the position block is only checked for its length, the other arguments are
// not used. While the reads last, other stations' changes to the file wait
// (and answer 85 after 5 seconds), so they never span a wait for a key. On a
// server, where each call is its own transaction, a list's rows are read a
// page at a time between them and served from there; after the End Read
// nothing read is served, so the next key's reads see what other stations
// committed before it, as on a file.

// What Stat answers in the data buffer, little-endian:
//
//   Offset   Width  Content
//   0            2  record length
//   2            2  page size
//   4            2  number of keys the file defines
//   6            4  number of records
//   10 + 6k      2  key k (from 0): offset in the record (from 0)
//   12 + 6k      2  key k: length
//   14 + 6k      2  key k: flags; 1 when the key admits duplicates
//
// The keys follow as far as the data length leaves room for whole ones; the
// data length comes back as the bytes written. A data length below 10
// answers 22.
inline constexpr int kStatHeaderLength = 10;
inline constexpr int kStatKeyLength = 6;

struct Statistics {
  FileDefinition definition;  // the keys that came back
  int pageSize = 0;
  int keyCount = 0;  // the keys the file defines, whether or not all came back
  std::uint32_t recordCount = 0;
};

// Writes `stat` into `data` as the table says, keys as far as they fit, and
// answers the bytes written; 0 when not even the first 10 bytes fit.
std::size_t EncodeStat(const Statistics& stat, std::span<char> data);
// Reads the bytes that a Stat reported (`data` as long as the data length
// that came back). Bytes missing read as 0.
Statistics DecodeStat(std::span<const char> data);

// The one entry point. Arguments in the order of the classic call: operation,
// status (written), position block, data buffer, data length (in and out), key
// buffer (in and out), key number (the open mode for Open).
class RecordManager {
 public:
  virtual ~RecordManager() = default;
  virtual void Call(std::int16_t& operation, std::int16_t& status, std::span<char> positionBlock,
                    std::span<char> data, std::int16_t& dataLength, std::string& keyBuffer,
                    std::int16_t& keyNumber) = 0;
  // Why the store refused the last call that answered other than 0, in its
  // own words on one line: SQLite's or the system's message for a file,
  // libpq's or the server's for a server. The status says what failed; this
  // says why, for the system log. Empty when the store gave no words (a
  // status of the call's own checks, a key or a record not found); a call
  // that answers 0 leaves it as it was.
  virtual std::string_view LastRefusal() const { return {}; }
};

// How LastRefusal's words begin when the call had a connection and the
// server ended it (or fell silent), as against refusing to connect.
inline constexpr std::string_view kConnectionEnded = "the connection to the server ended";

// A call that cannot go on at once because no server takes writes (a
// failover under way, a server restarting) or a server's answer is slow to
// come keeps trying up to its bound, and tells the observer set here, so
// that the program can show the wait: once the call has waited about a
// second, then about each second, with the time so far; and once more with
// `ended` when the call returns after such notices. A call that never waited
// a second tells nothing. The observer is called on the calling thread,
// inside the call; it must not call the record manager.
struct WaitNotice {
  enum class For { kServerTakingWrites = 0, kAnswer = 1 };
  For what = For::kServerTakingWrites;
  int seconds = 0;       // waited so far within the call
  int boundSeconds = 0;  // the most the call waits for a server that takes writes
  bool ended = false;
};
using WaitObserver = std::function<void(const WaitNotice&)>;
// One observer for the process, for every record manager in it; an empty
// one tells nobody.
void SetWaitObserver(WaitObserver observer);

// The record manager over the store each name points at: SQLite, the
// embedded default, or a PostgreSQL server for a postgresql:// name. Every
// change it makes is signed with `author` in the file's history; without
// one, with this station and no program name.
std::unique_ptr<RecordManager> MakeRecordManager();
std::unique_ptr<RecordManager> MakeRecordManager(ChangeAuthor author);

}  // namespace rm

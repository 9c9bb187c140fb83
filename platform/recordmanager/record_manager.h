// The record manager: keyed files of fixed-length records behind one call
// with an operation code. The program never sees how files are stored; it
// passes a 128-byte position block per open file, a data buffer, a key
// buffer and a key number, and gets a status back.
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

// The statuses each operation returns besides kOk:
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
// Also:
// - an unknown operation code returns 1; any operation returns 23 when the
//   position block is shorter than 128 bytes;
// - Get Next and Get Previous return 9, not 8, on a file without records;
// - 12 from a change means the file was removed or renamed away since the
//   Open; 2 also means a lost connection to a server;
// - a call that returns anything but 0 changes nothing in the file, and a
//   failed Get keeps the block's current record.
//
// Begin Read and End Read bracket reads that belong together (one key's
// handling, one batch of a scan):
// - between them every file of this record manager is read in one
//   transaction, so the reads see one state of the file;
// - they nest: the outermost End Read ends the reads; an End Read without a
//   Begin Read does nothing;
// - a change between them ends its file's reads first and commits on its
//   own, as durable as any other;
// - they take no file: only the position block's length is checked;
// - other stations' changes wait while the reads last (85 after 5 seconds),
//   so never hold them across a wait for a key;
// - on a server, a list's rows are read a page at a time between them and
//   forgotten at End Read, so the next key sees what others committed.

// What Stat writes into the data buffer, little-endian:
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
// returns 22.
inline constexpr int kStatHeaderLength = 10;
inline constexpr int kStatKeyLength = 6;

struct Statistics {
  FileDefinition definition;  // the keys that came back
  int pageSize = 0;
  int keyCount = 0;  // the keys the file defines, whether or not all came back
  std::uint32_t recordCount = 0;
};

// Writes `stat` into `data` as the table says, keys as far as they fit;
// returns the bytes written, 0 when not even the first 10 bytes fit.
std::size_t EncodeStat(const Statistics& stat, std::span<char> data);
// Reads the bytes that a Stat reported (`data` as long as the data length
// that came back). Bytes missing read as 0.
Statistics DecodeStat(std::span<const char> data);

// How LastRefusal's words begin when the call had a connection and the
// server ended it (or fell silent), as against refusing to connect.
inline constexpr std::string_view kConnectionEnded = "the connection to the server ended";

// A call that cannot go on at once because no server takes writes (a
// failover under way, a server restarting) or a server's answer is slow to
// come keeps trying up to its bound and tells its record manager's observer,
// so that the program can show the wait: once the call has waited about a
// second, then about each second, with the time so far; and once more with
// `ended` when the call returns after such notices. A call that never waited
// a second tells nothing. The observer is called on the calling thread,
// inside the call; it must not call the record manager, and what it throws
// goes no further (a display never turns a call into a failure).
struct WaitNotice {
  enum class For { kServerTakingWrites = 0, kAnswer = 1 };
  For what = For::kServerTakingWrites;
  // The waiting call: a change (an insert, update, delete, load, prune or
  // create), which needs a server that takes writes, or a read, which waits
  // for the same server but writes nothing, so that the program tells the
  // operator what is held up.
  enum class Call { kRead = 0, kChange = 1 };
  Call call = Call::kRead;
  int seconds = 0;       // waited so far within the call
  int boundSeconds = 0;  // the most the call waits for a server that takes writes
  bool ended = false;
};
using WaitObserver = std::function<void(const WaitNotice&)>;

// The one entry point. A record manager serves one thread at a time.
class RecordManager {
 public:
  virtual ~RecordManager() = default;
  // Runs `operation` and sets `status`. The arguments are those of the
  // classic call, in its order: the data length and the key buffer are in
  // and out, and the key number is the open mode for Open.
  virtual void Call(std::int16_t& operation, std::int16_t& status, std::span<char> positionBlock,
                    std::span<char> data, std::int16_t& dataLength, std::string& keyBuffer,
                    std::int16_t& keyNumber) = 0;
  // The store's own one-line reason for the last failed call (SQLite's or
  // the system's message, libpq's or the server's), for the system log.
  // Empty when the store gave none (the call's own checks, a key not
  // found); a successful call leaves it as it was.
  virtual std::string_view LastRefusal() const { return {}; }
  // Who hears of this manager's calls that wait for a server, from its next
  // call on; an empty observer, as a new manager has, tells nobody.
  virtual void SetWaitObserver(WaitObserver observer) = 0;
};

// A record manager over the store each name points at: SQLite by default, a
// PostgreSQL server for a postgresql:// name. Its changes are signed with
// `author` in the file's history (without one: this station, no program).
std::unique_ptr<RecordManager> MakeRecordManager();
std::unique_ptr<RecordManager> MakeRecordManager(ChangeAuthor author);

}  // namespace rm

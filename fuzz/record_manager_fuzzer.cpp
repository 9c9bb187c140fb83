// Fuzzes the record manager through RecordManagerCall, the program's way in:
// each input is a short sequence of calls on two position blocks over one
// small keyed file, and each call is checked against a plain in-memory model
// of the same file. Statuses, the records and key values handed back, the
// data length, the buffers a call must leave alone, the record count and, at
// the end, the whole file in the order of each key must agree.
//
// The file is small on purpose: records of 16 bytes, key 0 unique on bytes
// 0-3, key 1 with duplicates on bytes 2-3 (the keys overlap), and key bytes
// drawn from four values (two of them either side of 0x80, where signed and
// unsigned comparison part), so that equal keys, duplicates and neighbours
// come up all the time.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "record_manager_call/record_manager_call.h"
#include "fuzz/fuzz_support.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"

namespace {

constexpr std::size_t kLength = 16;
constexpr std::size_t kDataSize = 64;
constexpr int kMaxCalls = 64;
constexpr char kKeyBytes[4] = {'\x00', ' ', '\x7f', '\x80'};

const rm::FileDefinition kDefinition{static_cast<int>(kLength), {{0, 4, false}, {2, 2, true}}};

std::string KeyValue(int key, const std::string& record) { return std::string(rm::KeyValue(kDefinition, key, record)); }

// The input, read a byte at a time; zeros once it is used up.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  char KeyByte() { return kKeyBytes[Byte() & 3]; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// ---- The model ---------------------------------------------------------

struct Record {
  std::int64_t id = 0;
  std::int64_t version = 0;
  std::string data;
  std::int64_t sequence = 0;  // orders equal values of key 1: insertion, or the update that moved it
  std::int64_t Order(int key) const { return key == 1 ? sequence : 0; }
};

// Where a record stands in the order of a key.
struct Place {
  std::string value;
  std::int64_t order;
  friend auto operator<=>(const Place&, const Place&) = default;  // std::string: unsigned bytes
};

enum class Seek { kFirst, kLast, kEqual, kGreaterOrEqual, kAfter, kBefore };

struct ModelFile {
  std::map<std::int64_t, Record> records;  // by id
  std::int64_t sequence = 0;

  std::optional<Record> Find(int key, Seek how, const Place& from) const {
    std::optional<Record> best;
    for (const auto& [id, r] : records) {
      const Place p{KeyValue(key, r.data), r.Order(key)};
      bool fits = true;
      switch (how) {
        case Seek::kFirst: case Seek::kLast: break;
        case Seek::kEqual: fits = p.value == from.value; break;
        case Seek::kGreaterOrEqual: fits = p.value >= from.value; break;
        case Seek::kAfter: fits = p > from; break;
        case Seek::kBefore: fits = p < from; break;
      }
      if (!fits) continue;
      const bool highest = how == Seek::kLast || how == Seek::kBefore;
      const Place b = best ? Place{KeyValue(key, best->data), best->Order(key)} : p;
      if (!best || (highest ? p > b : p < b)) best = r;
    }
    return best;
  }

  bool Key0Taken(const std::string& value, std::int64_t exceptId) const {
    return std::any_of(records.begin(), records.end(),
                       [&](const auto& e) { return e.first != exceptId && KeyValue(0, e.second.data) == value; });
  }

  std::vector<std::string> InOrder(int key) const {
    std::vector<const Record*> all;
    for (const auto& [id, r] : records) all.push_back(&r);
    std::sort(all.begin(), all.end(), [&](const Record* a, const Record* b) {
      return Place{KeyValue(key, a->data), a->Order(key)} < Place{KeyValue(key, b->data), b->Order(key)};
    });
    std::vector<std::string> out;
    for (const Record* r : all) out.push_back(r->data);
    return out;
  }
};

struct ModelBlock {
  bool open = false;
  bool hasPosition = false;  // a place in the key order to move from
  bool hasRecord = false;    // a record for Update and Delete (not after Delete)
  Record current;            // as this block last read or wrote it
};

// What a call should answer and hand back.
struct Expected {
  int status = 0;
  std::optional<std::string> record;  // a Get's record, with its key value
  std::string keyValue;
  std::optional<std::int16_t> dataLength;  // when the call sets it
  bool stat = false;
};

// ---- One call, on both sides --------------------------------------------

struct Station {
  std::array<char, rm::kPositionBlockSize> block;
  std::array<char, kDataSize> data;
  std::string key;
  ModelBlock model;
  Station() {
    block.fill(' ');
    data.fill(' ');
  }
};

class Run {
 public:
  Run(const std::string& path, const std::string& missing, int pageSize)
      : path_(path), missing_(missing), pageSize_(pageSize), manager_(rm::MakeRecordManager()) {}

  void Sequence(Input& in) {
    // Both blocks start open: most inputs are then spent on records.
    for (Station& s : stations_) {
      s.key = path_;
      Call(s, rm::kOpen, 0, kDataSize);
    }
    for (int n = 0; n < kMaxCalls && in.More(); ++n) Step(in);
  }

  // The file as a fresh record manager sees it once this one is gone.
  void CheckFile() {
    manager_.reset();
    manager_ = rm::MakeRecordManager();
    Station s;
    s.key = path_;
    Call(s, rm::kOpen, 0, kDataSize);
    Call(s, rm::kStat, 0, kDataSize);
    for (std::int16_t key = 0; key < 2; ++key) {
      std::vector<std::string> seen;
      for (std::int16_t op = rm::kGetFirst; Call(s, op, key, kDataSize) == rm::kOk; op = rm::kGetNext)
        seen.emplace_back(s.data.data(), kLength);
      FUZZ_CHECK(seen == file_.InOrder(key), "the file in the order of key " + std::to_string(key) +
                                                 " differs from the model: " + Trace());
    }
    Call(s, rm::kClose, 0, kDataSize);
    manager_.reset();
    // FUZZ_TRACE=1 shows the calls of an input that passes, to see what it does.
    if (std::getenv("FUZZ_TRACE") != nullptr) std::fprintf(stderr, "%s\n", Trace().c_str());
  }

 private:
  void Step(Input& in) {
    // Weighted towards the calls that change the file and move the blocks;
    // Begin Read and End Read come often enough that many calls, changes
    // among them, fall between them.
    static constexpr std::int16_t kCalls[32] = {
        rm::kInsert, rm::kInsert, rm::kInsert, rm::kInsert, rm::kBeginRead, rm::kUpdate, rm::kUpdate, rm::kEndRead,
        rm::kDelete, rm::kDelete, rm::kDelete, rm::kGetEqual, rm::kGetEqual, rm::kGetNext, rm::kGetNext,
        rm::kGetNext, rm::kGetPrevious, rm::kGetPrevious, rm::kGetPrevious, rm::kGetGreaterOrEqual,
        rm::kGetGreaterOrEqual, rm::kGetFirst, rm::kGetFirst, rm::kGetLast, rm::kGetLast, rm::kStat,
        rm::kGetEqualKeyOnly, rm::kGetEqualKeyOnly, rm::kOpen, rm::kClose,
        -1,  // an operation the record manager does not know
        -2,  // a position block shorter than 128 bytes
    };
    const std::uint8_t b = in.Byte();
    Station& s = stations_[b & 1];
    std::int16_t op = kCalls[(b >> 1) & 31];
    const std::uint8_t p = in.Byte();
    // Key 0 or 1 mostly; now and then one the file does not have.
    const std::int16_t keys[8] = {0, 0, 0, 1, 1, 1, 2, -1};
    std::int16_t keyNumber = keys[p & 7];
    // The data length the caller passes: the buffer, the record, one short, or any.
    std::int16_t length;
    switch ((p >> 3) & 7) {
      case 5: length = kLength; break;
      case 6: length = kLength - 1; break;
      case 7: length = static_cast<std::int8_t>(in.Byte()); break;
      default: length = kDataSize; break;
    }
    const int edit = p >> 6;

    if (op == rm::kInsert || op == rm::kUpdate) EditRecord(s, edit, in);
    if (op == rm::kGetEqual || op == rm::kGetGreaterOrEqual || op == rm::kGetEqualKeyOnly) EditKey(s, edit, keyNumber, in);
    if (op == rm::kOpen) {
      keyNumber = (p & 7) == 7 ? 1 : 0;  // the open mode: only 0 is known
      switch (edit) {
        case 0: s.key = path_; break;
        case 1: s.key = path_ + "   "; break;                         // a blank-padded name field
        case 2: s.key = path_ + std::string(1, '\0') + "junk"; break;  // a NUL-terminated one
        default: s.key = in.Byte() & 1 ? "    " : missing_; break;
      }
    }
    if (op == -1) {
      static constexpr std::int16_t kUnknown[4] = {8, 14, 99, -1};
      op = kUnknown[edit];
    }
    if (op == -2) {
      ShortBlock(s);
      return;
    }
    Call(s, op, keyNumber, length);
  }

  // Insert and Update write what the data buffer holds: the last record read,
  // changed a little, or a new one.
  void EditRecord(Station& s, int edit, Input& in) {
    switch (edit) {
      case 0: break;
      case 1: s.data[in.Byte() % kLength] = in.KeyByte(); break;
      case 2: {
        for (std::size_t i = 0; i < 4; ++i) s.data[i] = in.KeyByte();
        std::fill(s.data.begin() + 4, s.data.begin() + kLength, static_cast<char>(in.Byte()));
        break;
      }
      default:  // key 1 only
        s.data[2] = in.KeyByte();
        s.data[3] = in.KeyByte();
        break;
    }
  }

  // Get Equal and Greater or Equal search for what the key buffer holds: the
  // key value of the last Get, a record's key value, or any short value
  // (padded with blanks to the key's length).
  void EditKey(Station& s, int edit, int keyNumber, Input& in) {
    switch (edit) {
      case 0: break;
      case 1: {
        s.key.assign(in.Byte() % 6, ' ');
        for (char& c : s.key) c = in.KeyByte();
        break;
      }
      case 2: {
        if (file_.records.empty() || (keyNumber != 0 && keyNumber != 1)) break;
        auto it = file_.records.begin();
        std::advance(it, in.Byte() % file_.records.size());
        s.key = KeyValue(keyNumber, it->second.data);
        break;
      }
      default: s.key.clear(); break;
    }
  }

  void ShortBlock(Station& s) {
    std::int16_t op = rm::kGetFirst, status = -1, length = kDataSize, keyNumber = 0;
    const auto data = s.data;
    const std::string key = s.key;
    RecordManagerCall(manager_.get(), op, status, std::span(s.block).first(rm::kPositionBlockSize - 1), s.data,
                      length, s.key, keyNumber);
    Log(s, op, keyNumber, status);
    FUZZ_CHECK(status == rm::kPositionBlockShort, "a short position block answered " + std::to_string(status) + Trace());
    FUZZ_CHECK(s.data == data && s.key == key && length == kDataSize, "a short position block changed the buffers" + Trace());
  }

  int Call(Station& s, std::int16_t op, std::int16_t keyNumber, std::int16_t length) {
    const Expected want = Model(s.model, op, keyNumber, length, s);
    const auto data = s.data;
    const std::string key = s.key;
    std::int16_t status = -1, lengthOut = length, keyInOut = keyNumber, opInOut = op;
    RecordManagerCall(manager_.get(), opInOut, status, s.block, s.data, lengthOut, s.key, keyInOut);
    Log(s, op, keyNumber, status);
    FUZZ_CHECK(status == want.status, "status " + std::to_string(status) + ", the model says " +
                                          std::to_string(want.status) + Trace());
    FUZZ_CHECK(opInOut == op && keyInOut == keyNumber, "the call changed its operation or key number" + Trace());
    FUZZ_CHECK(lengthOut == want.dataLength.value_or(length),
               "data length " + std::to_string(lengthOut) + ", expected " +
                   std::to_string(want.dataLength.value_or(length)) + Trace());

    // What the call may write, it writes; everything else stays as it was.
    auto expectedData = data;
    std::size_t written = 0;
    if (want.record) {
      std::copy(want.record->begin(), want.record->end(), expectedData.begin());
      written = kLength;
    }
    if (want.stat) {
      written = static_cast<std::size_t>(*want.dataLength);
      FUZZ_CHECK(Get16(s.data, 0) == kLength && Get16(s.data, 2) == static_cast<unsigned>(pageSize_) &&
                     Get16(s.data, 4) == 2 && (Get16(s.data, 6) | Get16(s.data, 8) << 16) == file_.records.size(),
                 "Stat gives record length " + std::to_string(Get16(s.data, 0)) + ", " +
                     std::to_string(Get16(s.data, 4)) + " keys, " +
                     std::to_string(Get16(s.data, 6) | Get16(s.data, 8) << 16) + " records; the model has " +
                     std::to_string(file_.records.size()) + Trace());
      for (std::size_t k = 0; 10 + 6 * k < written; ++k) {
        const rm::KeyDefinition& d = kDefinition.keys[k];
        FUZZ_CHECK(Get16(s.data, 10 + 6 * k) == static_cast<unsigned>(d.offset) &&
                       Get16(s.data, 12 + 6 * k) == static_cast<unsigned>(d.length) &&
                       Get16(s.data, 14 + 6 * k) == (d.duplicates ? 1u : 0u),
                   "Stat describes key " + std::to_string(k) + " wrongly" + Trace());
      }
      std::copy(s.data.begin(), s.data.begin() + static_cast<std::ptrdiff_t>(written), expectedData.begin());
    }
    FUZZ_CHECK(s.data == expectedData, "the data buffer holds other bytes than expected (the call writes " +
                                           std::to_string(written) + ")" + Trace());
    const std::string expectedKey = want.record ? want.keyValue : key;
    FUZZ_CHECK(s.key == expectedKey, "the key buffer holds \"" + Printable(s.key) + "\", expected \"" +
                                         Printable(expectedKey) + "\"" + Trace());
    return status;
  }

  // The model's answer to a call, and its effect on the model.
  Expected Model(ModelBlock& m, std::int16_t op, int keyNumber, std::int16_t length, const Station& s) {
    Expected e;
    const std::size_t capacity = std::min<std::size_t>(kDataSize, static_cast<std::size_t>(std::max<int>(length, 0)));
    const bool knownKey = keyNumber == 0 || keyNumber == 1;
    const std::string record(s.data.data(), kLength);

    switch (op) {
      case rm::kOpen: {
        if (keyNumber != 0) return Status(e, rm::kUnknownOperation);
        std::string name = s.key.substr(0, s.key.find('\0'));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty()) return Status(e, rm::kFileNotFound);
        m = ModelBlock{};  // an open block gives up its file first
        if (name != path_) return Status(e, rm::kFileNotFound);
        m.open = true;
        return e;
      }
      case rm::kBeginRead: case rm::kEndRead:
        // They take no file and answer 0; what the reads between them see
        // is checked call by call like any other.
        return e;
      case rm::kClose: case rm::kInsert: case rm::kUpdate: case rm::kDelete: case rm::kGetEqual:
      case rm::kGetNext: case rm::kGetPrevious: case rm::kGetGreaterOrEqual: case rm::kGetFirst:
      case rm::kGetLast: case rm::kStat: case rm::kGetEqualKeyOnly:
        break;
      default:
        return Status(e, rm::kUnknownOperation);
    }
    if (!m.open) return Status(e, rm::kNotOpen);

    switch (op) {
      case rm::kClose:
        m = ModelBlock{};
        return e;
      case rm::kStat:
        if (capacity < 10) return Status(e, rm::kDataBufferShort);
        e.stat = true;
        e.dataLength = static_cast<std::int16_t>(10 + 6 * std::min<std::size_t>(2, (capacity - 10) / 6));
        return e;
      case rm::kGetEqualKeyOnly:
        if (!knownKey) return Status(e, rm::kBadKeyNumber);
        return Status(e, file_.Find(keyNumber, Seek::kEqual, {SearchValue(keyNumber, s.key), 0}) ? rm::kOk
                                                                                                   : rm::kKeyNotFound);
      case rm::kInsert: {
        if (capacity < kLength) return Status(e, rm::kDataBufferShort);
        if (file_.Key0Taken(KeyValue(0, record), 0)) return Status(e, rm::kDuplicateKey);
        const std::int64_t id = ++file_.sequence;
        file_.records[id] = Record{id, 1, record, id};
        m.current = file_.records[id];
        m.hasPosition = m.hasRecord = true;
        return e;
      }
      case rm::kUpdate: {
        if (!m.hasRecord) return Status(e, rm::kNoCurrentRecord);
        if (capacity < kLength) return Status(e, rm::kDataBufferShort);
        const auto it = file_.records.find(m.current.id);
        if (it == file_.records.end() || it->second.version != m.current.version)
          return Status(e, rm::kChangedByOther);
        if (file_.Key0Taken(KeyValue(0, record), m.current.id)) return Status(e, rm::kDuplicateKey);
        Record& r = it->second;
        // A new value of the duplicates key joins its group at the end.
        if (KeyValue(1, record) != KeyValue(1, r.data)) r.sequence = ++file_.sequence;
        r.data = record;
        ++r.version;
        m.current = r;
        return e;
      }
      case rm::kDelete: {
        if (!m.hasRecord) return Status(e, rm::kNoCurrentRecord);
        const auto it = file_.records.find(m.current.id);
        if (it == file_.records.end() || it->second.version != m.current.version)
          return Status(e, rm::kChangedByOther);
        file_.records.erase(it);
        m.hasRecord = false;  // the place stays for Get Next and Previous
        return e;
      }
      default:
        break;
    }

    // The Gets.
    if (!knownKey) return Status(e, rm::kBadKeyNumber);
    if (capacity < kLength) return Status(e, rm::kDataBufferShort);
    Seek how = Seek::kFirst;
    Place from;
    switch (op) {
      case rm::kGetFirst: how = Seek::kFirst; break;
      case rm::kGetLast: how = Seek::kLast; break;
      case rm::kGetEqual: how = Seek::kEqual; from = {SearchValue(keyNumber, s.key), 0}; break;
      case rm::kGetGreaterOrEqual: how = Seek::kGreaterOrEqual; from = {SearchValue(keyNumber, s.key), 0}; break;
      default:
        how = op == rm::kGetNext ? Seek::kAfter : Seek::kBefore;
        if (!m.hasPosition) return Status(e, file_.records.empty() ? rm::kEndOfFile : rm::kNoCurrentRecord);
        from = {KeyValue(keyNumber, m.current.data), m.current.Order(keyNumber)};
        break;
    }
    const std::optional<Record> found = file_.Find(keyNumber, how, from);
    if (!found) return Status(e, how == Seek::kEqual ? rm::kKeyNotFound : rm::kEndOfFile);
    m.current = *found;
    m.hasPosition = m.hasRecord = true;
    e.record = found->data;
    e.keyValue = KeyValue(keyNumber, found->data);
    e.dataLength = kLength;
    return e;
  }

  static Expected& Status(Expected& e, int status) {
    e.status = status;
    return e;
  }

  // The key buffer as a search value: cut, or padded with blanks, to the key's length.
  static std::string SearchValue(int key, std::string buffer) {
    buffer.resize(static_cast<std::size_t>(kDefinition.keys[static_cast<std::size_t>(key)].length), ' ');
    return buffer;
  }

  static unsigned Get16(const std::array<char, kDataSize>& d, std::size_t at) {
    return static_cast<unsigned char>(d[at]) | static_cast<unsigned>(static_cast<unsigned char>(d[at + 1])) << 8;
  }

  static std::string Printable(const std::string& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      if (c >= 0x21 && c < 0x7f) out += static_cast<char>(c);
      else out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
    return out;
  }

  void Log(const Station& s, std::int16_t op, std::int16_t keyNumber, std::int16_t status) {
    const char* block = &s == &stations_[0] ? "A" : &s == &stations_[1] ? "B" : "C";
    trace_ += std::string("\n  block ") + block + " op " + std::to_string(op) + " key " + std::to_string(keyNumber) +
              " -> " + std::to_string(status);
  }
  std::string Trace() const { return "\ncalls so far:" + trace_; }

  std::string path_, missing_;
  int pageSize_;
  std::unique_ptr<rm::RecordManager> manager_;
  std::array<Station, 2> stations_;
  ModelFile file_;
  std::string trace_;
};

// An empty keyed file, made once and copied for every input.
struct Setup {
  fuzz::ScratchDir dir;
  std::string model = dir.File("model.dat");
  std::string file = dir.File("keyed.dat");
  std::string missing = dir.File("missing.dat");
  int pageSize = 0;

  Setup() {
    FUZZ_CHECK(rm::CreateKeyedFile(model, kDefinition) == rm::kOk, "cannot create " + model);
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    FUZZ_CHECK(sqlite3_open_v2(model.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                   sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
                   sqlite3_step(stmt) == SQLITE_ROW,
               "cannot read the page size of " + model);
    pageSize = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
};

// SQLite's own check of the file: tables and indexes agree.
void CheckIntegrity(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  std::string result = "cannot run the check";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  FUZZ_CHECK(result == "ok", "integrity check: " + result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup s;
  fuzz::RemoveKeyedFile(s.file);
  fuzz::CopyFile(s.model, s.file);
  Input in(data, size);
  {
    Run run(s.file, s.missing, s.pageSize);
    run.Sequence(in);
    run.CheckFile();
  }
  CheckIntegrity(s.file);
  return 0;
}

// Each operation and each status it can answer, on a small address file, on
// both back ends: a file of the embedded store and a keyed file on the
// PostgreSQL test server.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;
using rmtest::Address;
using rmtest::Station;

// Key 0 order: 1, 2, 3, 10 (right-justified text); key 1 order: ACME(1),
// ACME(3), BOLT(2), CRANE(10).
const std::vector<std::string> kRecords = {
    Address("2", "BOLT", "second"), Address("1", "ACME", "first"),
    Address("10", "CRANE", "tenth"), Address("3", "ACME", "third")};

// The members initialise in declaration order, so `names` must stay above `path`, which calls
// names.New, and each test body finds a fresh address file already filled by SetUp on the store
// the parameter picks.
class Operations : public ::testing::TestWithParam<rmtest::Store> {
 protected:
  // SetUp runs after the member initialisers, so `path` already holds a new name here; the four
  // kRecords rows go in before any test body.
  void SetUp() override { rmtest::MakeAddressFile(path, kRecords); }
  rmtest::Names names{GetParam()};
  std::string path = names.New("addresses");
  std::unique_ptr<RecordManager> manager = MakeRecordManager();
};

// Each TEST_P below runs twice, once with the embedded file store and once with the server store;
// rmtest::StoreName supplies the instance names.
INSTANTIATE_TEST_SUITE_P(BothStores, Operations, ::testing::Values(rmtest::Store::kFile, rmtest::Store::kServer),
                         rmtest::StoreName);

// One call and the status it must answer; `before` first brings the open station into the state
// the case needs, such as having a current record.
struct Case {
  const char* name;
  std::function<void(Station&)> before;  // on an open station
  std::int16_t operation;
  std::int16_t keyNumber;
  std::string key;
  std::int16_t dataLength;  // the data buffer holds 116 bytes; the length says how many are usable
  int status;
  std::string custNoAfter;  // data buffer's customer number after the call; empty: not checked
};

// Six blanks: key 0 and key 1 are both six bytes long, so this is a key buffer of the right length
// that names no record.
std::string Blanks() { return std::string(6, ' '); }
void Nothing(Station&) {}
// Customer 1 is first and 10 is last in key-0 order, so these give "get previous before the first"
// and "get next after the last" their edges.
void ReadOne(Station& s) { ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk); }
void ReadTen(Station& s) { ASSERT_EQ(s.Get(kGetEqual, 0, "    10"), kOk); }

// Keys compare byte by byte, so "     4" sorts after "     3" ('4' > '3' at the last byte) and
// before "    10" (a blank < '1' at the fifth byte); get-greater-or-equal therefore lands on 10.
// The stat header is 10 bytes, so a length of 9 is short; 100 and 60 are below the 116-byte
// record. Key 1 after customer 1 steps to 3, its ACME duplicate.
const Case kCases[] = {
    {"unknown operation", Nothing, 8, 0, Blanks(), 116, kUnknownOperation, ""},
    {"negative operation", Nothing, -1, 0, Blanks(), 116, kUnknownOperation, ""},
    {"get equal", Nothing, kGetEqual, 0, "     3", 116, kOk, "     3"},
    {"get equal missing", Nothing, kGetEqual, 0, "     4", 116, kKeyNotFound, ""},
    {"get equal on duplicates gives the first inserted", Nothing, kGetEqual, 1, "ACME  ", 116, kOk, "     1"},
    {"get equal key 2 undefined", Nothing, kGetEqual, 2, "     1", 116, kBadKeyNumber, ""},
    {"get equal key -1 undefined", Nothing, kGetEqual, -1, "     1", 116, kBadKeyNumber, ""},
    {"get equal into a short buffer", Nothing, kGetEqual, 0, "     1", 115, kDataBufferShort, ""},
    {"get greater or equal between keys", Nothing, kGetGreaterOrEqual, 0, "     4", 116, kOk, "    10"},
    {"get greater or equal above all", Nothing, kGetGreaterOrEqual, 0, "999999", 116, kEndOfFile, ""},
    {"get greater or equal on key 1", Nothing, kGetGreaterOrEqual, 1, "B     ", 116, kOk, "     2"},
    {"get first on key 0", Nothing, kGetFirst, 0, Blanks(), 116, kOk, "     1"},
    {"get first on key 1", Nothing, kGetFirst, 1, Blanks(), 116, kOk, "     1"},
    {"get last on key 0", Nothing, kGetLast, 0, Blanks(), 116, kOk, "    10"},
    {"get last on key 1", Nothing, kGetLast, 1, Blanks(), 116, kOk, "    10"},
    {"get first key 3 undefined", Nothing, kGetFirst, 3, Blanks(), 116, kBadKeyNumber, ""},
    {"get next without a current record", Nothing, kGetNext, 0, Blanks(), 116, kNoCurrentRecord, ""},
    {"get previous without a current record", Nothing, kGetPrevious, 0, Blanks(), 116, kNoCurrentRecord, ""},
    {"get next", ReadOne, kGetNext, 0, Blanks(), 116, kOk, "     2"},
    {"get next after the last", ReadTen, kGetNext, 0, Blanks(), 116, kEndOfFile, ""},
    {"get previous", ReadTen, kGetPrevious, 0, Blanks(), 116, kOk, "     3"},
    {"get previous before the first", ReadOne, kGetPrevious, 0, Blanks(), 116, kEndOfFile, ""},
    {"get next on key 1 from a duplicate", ReadOne, kGetNext, 1, Blanks(), 116, kOk, "     3"},
    {"insert", Nothing, kInsert, 0, Blanks(), 116, kOk, ""},
    {"insert from a short buffer", Nothing, kInsert, 0, Blanks(), 100, kDataBufferShort, ""},
    {"update without a current record", Nothing, kUpdate, 0, Blanks(), 116, kNoCurrentRecord, ""},
    {"update", ReadOne, kUpdate, 0, Blanks(), 116, kOk, ""},
    {"update from a short buffer", ReadOne, kUpdate, 0, Blanks(), 60, kDataBufferShort, ""},
    {"delete without a current record", Nothing, kDelete, 0, Blanks(), 116, kNoCurrentRecord, ""},
    {"delete", ReadOne, kDelete, 0, Blanks(), 116, kOk, ""},
    {"key only, present", Nothing, kGetEqualKeyOnly, 0, "    10", 116, kOk, ""},
    {"key only, absent", Nothing, kGetEqualKeyOnly, 0, "    11", 116, kKeyNotFound, ""},
    {"key only, key 1", Nothing, kGetEqualKeyOnly, 1, "CRANE ", 116, kOk, ""},
    {"key only, undefined key", Nothing, kGetEqualKeyOnly, 5, "    10", 116, kBadKeyNumber, ""},
    {"stat", Nothing, kStat, 0, std::string(64, ' '), 116, kOk, ""},
    {"stat into a buffer shorter than its header", Nothing, kStat, 0, std::string(64, ' '), 9, kDataBufferShort, ""},
    {"close", Nothing, kClose, 0, Blanks(), 116, kOk, ""},
};

// Each case opens its own file, so a delete or an insert in one case cannot move the records that
// a later case expects to find.
TEST_P(Operations, EachOperationAnswersItsStatus) {
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case starts on a file of its own, as the fixture made it.
    const std::string file = names.New("case" + std::to_string(++n));
    rmtest::MakeAddressFile(file, kRecords);
    // A new station per case means no current record or key carries over from the previous case.
    Station s(*manager);
    ASSERT_EQ(s.Open(file), kOk);
    c.before(s);
    // Inserts and updates write a record of a customer number of their own.
    const std::string record = Address("77", "ZED", "written");
    // The record sits in the data buffer before every call, so insert and update have something to
    // write; a read that answers kOk overwrites it with the record it found.
    std::copy(record.begin(), record.end(), s.data.begin());
    s.key = c.key;
    // The case's data length is the length handed to the call, which lets the short-buffer
    // statuses be reached without resizing the buffer.
    s.lengthIn = c.dataLength;
    EXPECT_EQ(s.Call(c.operation, c.keyNumber), c.status);
    if (!c.custNoAfter.empty()) {
      EXPECT_EQ(s.CustNo(), c.custNoAfter);
    }
    s.Close();
  }
}

// `never` was never opened and `closed` was opened and then closed; both must answer kNotOpen for
// every operation, including kClose itself.
TEST_P(Operations, EveryOperationButOpenNeedsAnOpenPositionBlock) {
  Station never(*manager);
  Station closed(*manager);
  ASSERT_EQ(closed.Open(path), kOk);
  ASSERT_EQ(closed.Close(), kOk);
  for (std::int16_t op : {kClose, kInsert, kUpdate, kDelete, kGetEqual, kGetNext, kGetPrevious, kGetGreaterOrEqual,
                          kGetFirst, kGetLast, kStat, kGetEqualKeyOnly}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(never.Call(op), kNotOpen);
    EXPECT_EQ(closed.Call(op), kNotOpen);
  }
  // A block copied into another record manager names nothing there.
  auto another = MakeRecordManager();
  Station copy(*another);
  ASSERT_EQ(closed.Open(path), kOk);
  // `closed` was just reopened, so this block is valid in `manager`; it means nothing to
  // `another`, which must refuse it rather than use it.
  copy.block = closed.block;
  EXPECT_EQ(copy.Call(kGetFirst), kNotOpen);
}

TEST_P(Operations, GetLeavesTheKeyValueOfTheKeyUsed) {
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  ASSERT_EQ(s.Get(kGetGreaterOrEqual, 1, "B     "), kOk);
  EXPECT_EQ(s.key, "BOLT  ");
  // 116 is the record length, so a full record was transferred along with the key value.
  EXPECT_EQ(s.length, 116);
  EXPECT_EQ(s.Record(), kRecords[0]);
  ASSERT_EQ(s.Get(kGetNext, 0), kOk);  // switching to key 0 from the same record
  EXPECT_EQ(s.key, "     3");
  // A key buffer shorter than the key is padded with blanks.
  ASSERT_EQ(s.Get(kGetEqual, 1, "BOLT"), kOk);
  EXPECT_EQ(s.CustNo(), "     2");
  // The data buffer itself may be too short, whatever the data length says.
  Station shortBuffer(*manager, 100);
  ASSERT_EQ(shortBuffer.Open(path), kOk);
  // The data length claims 116 usable bytes, but the station's buffer holds only 100, and the call
  // must still answer kDataBufferShort.
  shortBuffer.lengthIn = 116;
  EXPECT_EQ(shortBuffer.Call(kGetFirst), kDataBufferShort);
}

// A present key ("     3") and an absent one ("     9") alike leave the key buffer, the data and
// the position on customer 2 untouched, so the next read still steps from 2 to 3.
TEST_P(Operations, KeyOnlyTransfersNothingAndKeepsThePosition) {
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     2"), kOk);
  const std::string before = s.Record();
  for (const char* key : {"     3", "     9"}) {
    s.key = key;
    s.Call(kGetEqualKeyOnly);
    EXPECT_EQ(s.key, key);
    EXPECT_EQ(std::string(s.data.data(), 116), before);
  }
  ASSERT_EQ(s.Get(kGetNext, 0), kOk);
  EXPECT_EQ(s.CustNo(), "     3");
}

// Reads `bytes` bytes starting at `at` as a little-endian unsigned number, e.g. 0x74 0x00 gives
// 116; the unsigned char cast keeps a byte of 0x80 or more from sign-extending. `at + bytes` must
// lie within `d`.
std::uint32_t Little(const std::vector<char>& d, std::size_t at, std::size_t bytes) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + i])) << (8 * i);
  return v;
}

// The stat layout is a 10-byte header (record length 2, page size 2, key count 2, record count 4)
// followed by 6 bytes per key (offset, length, duplicates flag), so two keys give 10 + 2 × 6 = 22
// bytes.
TEST_P(Operations, StatReportsTheDefinitionAndAKeptCount) {
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  s.key = std::string(64, ' ');
  ASSERT_EQ(s.Call(kStat), kOk);
  EXPECT_EQ(s.length, 22);
  EXPECT_EQ(Little(s.data, 0, 2), 116u);
  // The store's own page: SQLite's page, the server's block.
  EXPECT_EQ(Little(s.data, 2, 2), GetParam() == rmtest::Store::kFile ? 4096u : 8192u);
  EXPECT_EQ(Little(s.data, 4, 2), 2u);
  EXPECT_EQ(Little(s.data, 6, 4), 4u);
  EXPECT_EQ(Little(s.data, 10, 2), 0u);   // key 0: offset 0, length 6, unique
  EXPECT_EQ(Little(s.data, 12, 2), 6u);
  EXPECT_EQ(Little(s.data, 14, 2), 0u);
  EXPECT_EQ(Little(s.data, 16, 2), 36u);  // key 1: offset 36, length 6, duplicates
  EXPECT_EQ(Little(s.data, 18, 2), 6u);
  EXPECT_EQ(Little(s.data, 20, 2), 1u);
  const Statistics stat = DecodeStat(std::span<const char>(s.data).first(22));
  EXPECT_EQ(stat.definition, AddressFileDefinition());
  EXPECT_EQ(stat.pageSize, GetParam() == rmtest::Store::kFile ? 4096 : 8192);
  EXPECT_EQ(stat.keyCount, 2);
  EXPECT_EQ(stat.recordCount, 4u);

  // A data length with room for one key: the header and key 0 only.
  s.lengthIn = 21;
  ASSERT_EQ(s.Call(kStat), kOk);
  // A length of 21 has room for 10 + 6 = 16 bytes but not for 22, so only key 0 is written, while
  // the key count still reports both keys.
  EXPECT_EQ(s.length, 16);
  const Statistics part = DecodeStat(std::span<const char>(s.data).first(16));
  EXPECT_EQ(part.keyCount, 2);
  EXPECT_EQ(part.definition.keys, std::vector<KeyDefinition>{AddressFileDefinition().keys[0]});

  // The count follows inserts and deletes, failed ones not at all.
  ASSERT_EQ(s.Put(kInsert, Address("20")), kOk);
  ASSERT_EQ(s.Put(kInsert, Address("21")), kOk);
  ASSERT_EQ(s.Put(kInsert, Address("21")), kDuplicateKey);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
  ASSERT_EQ(s.Call(kDelete), kOk);
  ASSERT_EQ(s.Call(kDelete), kNoCurrentRecord);
  // Counting 4 + 2 successful inserts − 1 delete gives 5. The count is read through a second
  // manager, so it has to come from the file itself rather than from this manager's state.
  auto another = MakeRecordManager();
  Station other(*another);
  ASSERT_EQ(other.Open(path), kOk);
  ASSERT_EQ(other.Call(kStat), kOk);
  EXPECT_EQ(Little(other.data, 6, 4), 5u);
}

TEST_P(Operations, UpdateRewritesTheCurrentRecordUnderAnyKeyValue) {
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     2"), kOk);
  ASSERT_EQ(s.Put(kUpdate, Address("2", "BOLT", "renamed")), kOk);
  ASSERT_EQ(s.Put(kUpdate, Address("2", "BOLT", "renamed twice")), kOk);  // its own update is no stranger
  ASSERT_EQ(s.Get(kGetEqual, 0, "     2"), kOk);
  EXPECT_EQ(s.Name(), rmtest::Pad("renamed twice", 30));

  // Changing key 0 to a value taken fails and changes nothing.
  EXPECT_EQ(s.Put(kUpdate, Address("3", "BOLT", "clash")), kDuplicateKey);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     3"), kOk);
  EXPECT_EQ(s.Name(), rmtest::Pad("third", 30));

  // A record whose key-1 value changes joins the end of its new group.
  ASSERT_EQ(s.Get(kGetEqual, 0, "     2"), kOk);
  ASSERT_EQ(s.Put(kUpdate, Address("2", "ACME", "joined")), kOk);
  std::vector<std::string> order;
  for (int st = s.Get(kGetFirst, 1); st == kOk; st = s.Get(kGetNext, 1)) order.push_back(s.CustNo());
  // Customer 2 joins the end of the ACME group, behind 1 and 3; with BOLT now empty, CRANE (10)
  // follows.
  EXPECT_EQ(order, (std::vector<std::string>{"     1", "     3", "     2", "    10"}));
}

TEST_P(Operations, AfterDeleteTheNeighboursAreStillReachable) {
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     2"), kOk);
  ASSERT_EQ(s.Call(kDelete), kOk);
  // A delete leaves no current record, so an update right after it answers kNoCurrentRecord.
  EXPECT_EQ(s.Put(kUpdate, Address("2")), kNoCurrentRecord);
  EXPECT_EQ(s.Get(kGetEqual, 0, "     2"), kKeyNotFound);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     3"), kOk);
  ASSERT_EQ(s.Call(kDelete), kOk);
  // After customer 3 is deleted, get-previous still moves from its place to customer 1, because
  // customer 2 was deleted before it.
  ASSERT_EQ(s.Get(kGetPrevious, 0), kOk);
  EXPECT_EQ(s.CustNo(), "     1");
}

TEST_P(Operations, InsertedRecordIsCurrent) {
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  ASSERT_EQ(s.Put(kInsert, Address("5", "ACME", "new")), kOk);
  // The inserted customer 5 is current, so get-next lands on 10, the next key-0 value after 5.
  ASSERT_EQ(s.Get(kGetNext, 0), kOk);
  EXPECT_EQ(s.CustNo(), "    10");
  ASSERT_EQ(s.Put(kInsert, Address("6", "ACME", "newer")), kOk);
  ASSERT_EQ(s.Put(kUpdate, Address("6", "ACME", "newest")), kOk);
  ASSERT_EQ(s.Get(kGetFirst, 1), kOk);
  std::vector<std::string> acme;
  // The loop stops at the first key outside ACME or at any status other than kOk; inserted
  // duplicates 5 and 6 must appear at the end of the group, after 1 and 3.
  for (int st = kOk; st == kOk && s.key == "ACME  "; st = s.Get(kGetNext, 1)) acme.push_back(s.CustNo());
  EXPECT_EQ(acme, (std::vector<std::string>{"     1", "     3", "     5", "     6"}));
}

// "\xff\x00" must sort last and "\x00\x00" first; a comparison on signed chars would put the 0x80
// and 0xff keys before the 0x00 ones. memcmp compares bytes as unsigned, so the sort gives the
// expected order.
TEST_P(Operations, KeysCompareAsUnsignedBytes) {
  const std::string bytesPath = names.New("bytes");
  ASSERT_EQ(CreateKeyedFile(bytesPath, FileDefinition{4, {{0, 2, false}}}), kOk);
  auto bytesManager = MakeRecordManager();
  // The 4-byte buffer matches the record length: a 2-byte key followed by "xy".
  Station s(*bytesManager, 4);
  ASSERT_EQ(s.Open(bytesPath), kOk);
  const std::vector<std::string> keys = {std::string("\xff\x00", 2), std::string("\x80\x01", 2),
                                         std::string("\x7f\xff", 2), std::string("\x00\x00", 2),
                                         std::string("\x00\x80", 2), std::string("a ", 2)};
  for (const auto& k : keys) ASSERT_EQ(s.Put(kInsert, k + "xy"), kOk);
  std::vector<std::string> walked;
  for (int st = s.Get(kGetFirst, 0, ""); st == kOk; st = s.Get(kGetNext, 0)) walked.push_back(s.key);
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return std::memcmp(a.data(), b.data(), 2) < 0;
  });
  EXPECT_EQ(walked, sorted);
  // A search value is compared the same way.
  ASSERT_EQ(s.Get(kGetGreaterOrEqual, 0, std::string("\x7f\xff", 2)), kOk);
  ASSERT_EQ(s.Get(kGetNext, 0), kOk);
  EXPECT_EQ(s.key, std::string("\x80\x01", 2));
}

}  // namespace

namespace {

// Two lowercase hex digits per byte, high nibble first; "1" (0x31) becomes "31". The result is
// used to write raw bytes into SQL literals.
std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// As a table restored in place from an older copy hands a record out again:
// the record of customer `custNo` holds `record` under the id and version it
// had, behind the record manager's back.
void ReplaceKeepingIdAndVersion(rmtest::Store store, const std::string& name, const std::string& custNo,
                                const std::string& record) {
  // On the server, the row is updated inside the schema named by pgtest::FileOf. Only `data` is
  // set, so every other column of the row keeps its value.
  if (store == rmtest::Store::kServer) {
    const std::string sql = "UPDATE \"" + pgtest::FileOf(name) + "\".record SET data = '\\x" + Hex(record) +
                            "'::bytea WHERE k0 = '\\x" + Hex(custNo) + "'::bytea";
    ASSERT_EQ(pgtest::Sql(pgtest::Uri(), sql), "");
    return;
  }
  // The file store is opened directly as an SQLite database; the test expects exactly one changed
  // row, which confirms that the key matched.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(name.c_str(), &db), SQLITE_OK);
  const std::string sql = "UPDATE record SET data = X'" + Hex(record) + "' WHERE k0 = X'" + Hex(custNo) + "'";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
}

// Id and version alone would take the restored record for the one read.
TEST_P(Operations, AChangeOfARecordWithTheSameIdAndVersionButOtherBytesAnswers80) {
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
  ReplaceKeepingIdAndVersion(GetParam(), path, "     1", Address("1", "ACME", "RESTORED"));
  // The row's bytes now differ from the ones this station read, so both the update and the delete
  // must answer kChangedByOther and leave the restored record in place.
  EXPECT_EQ(s.Put(kUpdate, Address("1", "ACME", "MINE")), kChangedByOther);
  EXPECT_EQ(s.Call(kDelete), kChangedByOther);
  // Read again, the record as it stands now changes.
  ASSERT_EQ(s.Get(kGetEqual, 0, "     1"), kOk);
  EXPECT_EQ(s.Name(), rmtest::Pad("RESTORED", 30));
  // Once the record has been read again, the station holds the current bytes, so the same update
  // succeeds, and the delete after it succeeds too.
  ASSERT_EQ(s.Put(kUpdate, Address("1", "ACME", "MINE")), kOk);
  EXPECT_EQ(s.Call(kDelete), kOk);
}

}  // namespace

// Get Next and Get Previous on the server read ahead between Begin Read and
// End Read: a page of rows by one statement, served call by call. Counted in
// the statements the server ran for the station's session (its own
// log_statement), not timed.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;
using rmtest::Address;
using rmtest::Station;

std::string Number(int i) { return std::to_string(1000 + i); }

class ServerReadAhead : public ::testing::Test {
 protected:
  static constexpr int kRecords = 300;

  void SetUp() override {
    ASSERT_EQ(CreateKeyedFile(name, AddressFileDefinition()), kOk);
    std::shared_ptr<KeyedFile> file;
    ASSERT_EQ(MakeKeyedFiles()->Open(name, file), kOk);
    ASSERT_EQ(file->BeginBulk(), kOk);
    // Key 1 holds three values, each with a hundred duplicates.
    for (int i = 0; i < kRecords; ++i) ASSERT_EQ(file->BulkInsert(Address(Number(i), "AB" + std::to_string(i % 3))), kOk);
    ASSERT_EQ(file->CommitBulk(), kOk);
  }

  // The statements the station's session has run so far.
  int Statements() {
    std::string pid;
    EXPECT_EQ(pgtest::Sql(pgtest::Uri(), "SELECT pid FROM pg_stat_activity WHERE application_name = '" + application + "'",
                          &pid),
              "");
    std::ifstream log(pgtest::SocketDir() + "/server.log");
    int count = 0;
    for (std::string line; std::getline(log, line);) {
      if (line.find("[" + pid + "] LOG:  execute ") != std::string::npos ||
          line.find("[" + pid + "] LOG:  statement: ") != std::string::npos)
        ++count;
    }
    return count;
  }

  std::string name = pgtest::FreshName("ahead");
  std::string application = "ahead_" + pgtest::FileOf(name);
  // The server logs every statement of this session, and only of this one.
  std::string station = name + "&application_name=" + application + "&options=-c%20log_statement%3Dall";
  std::unique_ptr<RecordManager> manager = MakeRecordManager();
};

TEST_F(ServerReadAhead, AScanOnOneKeyIsAFewStatementsEachWay) {
  Station s(*manager);
  ASSERT_EQ(s.Open(station), kOk);
  // The scan's reads belong together, as one batch of rmutil's.
  ASSERT_EQ(s.Call(kBeginRead), kOk);
  ASSERT_EQ(s.Get(kGetFirst, 1), kOk);
  const int before = Statements();
  ASSERT_GT(before, 0);
  // Forward through all of key 1's duplicates, in their order of insertion.
  std::vector<std::string> seen{s.CustNo()};
  while (s.Call(kGetNext, 1) == kOk) seen.push_back(s.CustNo());
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRecords));
  for (int i = 0; i < kRecords; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], "  " + Number((i % 100) * 3 + i / 100));
  const int forward = Statements() - before;
  // Pages of 32, 64, 128 and 256 rows, where one statement per record was.
  EXPECT_LE(forward, 5);
  // And back on key 0 from the last record.
  ASSERT_EQ(s.Get(kGetLast, 0), kOk);
  const int back = Statements();
  for (int i = kRecords - 2; i >= kRecords - 60; --i) {
    ASSERT_EQ(s.Call(kGetPrevious, 0), kOk);
    EXPECT_EQ(s.CustNo(), "  " + Number(i));
  }
  EXPECT_LE(Statements() - back, 2);
  ASSERT_EQ(s.Call(kEndRead), kOk);
}

// A scan in batches, each its own reads (as rmutil dump reads): each batch
// starts from the server, with a page as big as the scan had reached.
TEST_F(ServerReadAhead, AScanInBatchesKeepsItsPageSizeButNoRows) {
  Station s(*manager);
  ASSERT_EQ(s.Open(station), kOk);
  int read = 0;
  const int before = Statements();
  for (int batch = 0; batch < 6; ++batch) {
    ASSERT_EQ(s.Call(kBeginRead), kOk);
    for (int i = 0; i < 50; ++i, ++read) ASSERT_EQ(read == 0 ? s.Get(kGetFirst, 0) : s.Call(kGetNext, 0), kOk);
    ASSERT_EQ(s.Call(kEndRead), kOk);
  }
  EXPECT_EQ(s.CustNo(), "  " + Number(kRecords - 1));
  // Pages growing as one scan's would, never one per record or per batch.
  EXPECT_LE(Statements() - before, 7);
}

TEST_F(ServerReadAhead, AnotherStationsChangeShowsByTheNextPageAndAStaleRowAnswers80) {
  auto other = MakeRecordManager();
  Station s(*manager), t(*other);
  ASSERT_EQ(s.Open(station), kOk);
  ASSERT_EQ(t.Open(name), kOk);
  ASSERT_EQ(s.Get(kGetFirst, 0), kOk);
  ASSERT_EQ(s.Call(kGetNext, 0), kOk);  // reads ahead from record 1 on
  // The other station changes records 2 and 100 meanwhile.
  for (int i : {2, 100}) {
    ASSERT_EQ(t.Get(kGetEqual, 0, "  " + Number(i)), kOk);
    ASSERT_EQ(t.Put(kUpdate, Address(Number(i), "AB" + std::to_string(i % 3), "CHANGED")), kOk);
  }
  ASSERT_EQ(s.Call(kGetNext, 0), kOk);
  ASSERT_EQ(s.CustNo(), "  " + Number(2));
  // Whether or not it shows the change yet, an update of what was read is
  // checked against the record on the server.
  EXPECT_EQ(s.Put(kUpdate, Address(Number(2), "AB2", "MINE")), s.Name() == rmtest::Pad("CHANGED", 30) ? kOk : kChangedByOther);
  // Record 100 lies beyond the first page: read after the change, it shows it.
  for (int i = 3; i <= 100; ++i) ASSERT_EQ(s.Call(kGetNext, 0), kOk);
  EXPECT_EQ(s.CustNo(), "  " + Number(100));
  EXPECT_EQ(s.Name(), rmtest::Pad("CHANGED", 30));
  // This station's own change shows at once.
  ASSERT_EQ(s.Put(kUpdate, Address(Number(100), "AB1", "MINE")), kOk);
  ASSERT_EQ(s.Call(kGetPrevious, 0), kOk);
  ASSERT_EQ(s.Call(kGetNext, 0), kOk);
  EXPECT_EQ(s.Name(), rmtest::Pad("MINE", 30));
}

}  // namespace

// Moving through a file: walks on both keys, the place kept after an end of
// file, and position blocks that move independently of each other; on both
// back ends.
#include <gtest/gtest.h>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;
using rmtest::Address;
using rmtest::Station;

class Cursor : public ::testing::TestWithParam<rmtest::Store> {
 protected:
  void SetUp() override {
    // Key-1 values with many duplicates, inserted out of key-0 order.
    const char* abbrevs[] = {"MILLER", "ADAMS", "MILLER", "ZUSE", "ADAMS", "MILLER", "BAKER", "ADAMS", "MILLER"};
    std::vector<std::string> records;
    for (int i = 0; i < 9; ++i) {
      const std::string custNo = std::to_string((i * 5) % 9 + 1);
      records.push_back(Address(custNo, abbrevs[i]));
      byKey1.push_back({abbrevs[i], rmtest::Pad(std::string(6 - custNo.size(), ' ') + custNo, 6)});
    }
    // Key 1 order: by value, equal values in insertion order (a stable sort).
    std::stable_sort(byKey1.begin(), byKey1.end(), [](auto& a, auto& b) { return a.first < b.first; });
    rmtest::MakeAddressFile(path, records);
    ASSERT_EQ(s.Open(path), kOk);
  }

  std::vector<std::string> Walk(std::int16_t first, std::int16_t step, std::int16_t key) {
    std::vector<std::string> seen;
    for (int st = s.Get(first, key); st == kOk; st = s.Get(step, key)) seen.push_back(s.CustNo());
    return seen;
  }
  std::vector<std::string> Key1CustNos(bool reversed) {
    std::vector<std::string> v;
    for (auto& [abbrev, custNo] : byKey1) v.push_back(custNo);
    if (reversed) std::reverse(v.begin(), v.end());
    return v;
  }

  rmtest::Names names{GetParam()};
  std::string path = names.New("addresses");
  std::vector<std::pair<std::string, std::string>> byKey1;
  std::unique_ptr<RecordManager> manager = MakeRecordManager();
  Station s{*manager};
};

TEST_P(Cursor, WalksForwardAndBackOnBothKeys) {
  const std::vector<std::string> key0 = {"     1", "     2", "     3", "     4", "     5",
                                         "     6", "     7", "     8", "     9"};
  EXPECT_EQ(Walk(kGetFirst, kGetNext, 0), key0);
  EXPECT_EQ(Walk(kGetLast, kGetPrevious, 0), std::vector<std::string>(key0.rbegin(), key0.rend()));
  EXPECT_EQ(Walk(kGetFirst, kGetNext, 1), Key1CustNos(false));
  EXPECT_EQ(Walk(kGetLast, kGetPrevious, 1), Key1CustNos(true));
}

TEST_P(Cursor, StepsBackAndForthAmongDuplicates) {
  // Into the middle of the MILLERs and out again, as the lookup window pages.
  ASSERT_EQ(s.Get(kGetGreaterOrEqual, 1, "M     "), kOk);
  const std::string firstMiller = s.CustNo();
  std::vector<std::string> forward = {firstMiller};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(s.Get(kGetNext, 1), kOk);
    forward.push_back(s.CustNo());
    EXPECT_EQ(s.key, "MILLER");
  }
  for (int i = 2; i >= 0; --i) {
    ASSERT_EQ(s.Get(kGetPrevious, 1), kOk);
    EXPECT_EQ(s.CustNo(), forward[static_cast<std::size_t>(i)]);
  }
  ASSERT_EQ(s.Get(kGetPrevious, 1), kOk);
  EXPECT_EQ(s.key, "BAKER ");
}

TEST_P(Cursor, KeyNumberMayChangeBetweenCalls) {
  // From customer 5 on key 0, the next on key 1 is the record after 5 in key-1 order.
  ASSERT_EQ(s.Get(kGetEqual, 0, "     5"), kOk);
  const auto order = Key1CustNos(false);
  const auto at = std::find(order.begin(), order.end(), "     5") - order.begin();
  ASSERT_EQ(s.Get(kGetNext, 1), kOk);
  EXPECT_EQ(s.CustNo(), order[static_cast<std::size_t>(at + 1)]);
  ASSERT_EQ(s.Get(kGetNext, 0), kOk);
  const std::string custNo = order[static_cast<std::size_t>(at + 1)];
  EXPECT_EQ(s.CustNo(), rmtest::Pad(std::string(5, ' ') + std::to_string(std::stoi(custNo) + 1), 6));
}

TEST_P(Cursor, EndOfFileKeepsThePlace) {
  // Get Next at the end stays on the last record.
  ASSERT_EQ(s.Get(kGetLast, 1), kOk);
  const std::string last = s.CustNo();
  EXPECT_EQ(s.Get(kGetNext, 1), kEndOfFile);
  ASSERT_EQ(s.Get(kGetPrevious, 1), kOk);
  EXPECT_EQ(s.CustNo(), Key1CustNos(true)[1]);
  ASSERT_EQ(s.Get(kGetNext, 1), kOk);
  EXPECT_EQ(s.CustNo(), last);

  // Get Previous at the start stays on the first.
  ASSERT_EQ(s.Get(kGetFirst, 1), kOk);
  EXPECT_EQ(s.Get(kGetPrevious, 1), kEndOfFile);
  ASSERT_EQ(s.Get(kGetNext, 1), kOk);
  EXPECT_EQ(s.CustNo(), Key1CustNos(false)[1]);

  // A Get Greater or Equal that finds nothing leaves the place where it was,
  // and so do a Get Equal that finds nothing and a key-only look-up.
  ASSERT_EQ(s.Get(kGetEqual, 0, "     4"), kOk);
  EXPECT_EQ(s.Get(kGetGreaterOrEqual, 1, "ZZZZZZ"), kEndOfFile);
  EXPECT_EQ(s.Get(kGetEqual, 0, "    99"), kKeyNotFound);
  EXPECT_EQ(s.Get(kGetEqualKeyOnly, 0, "     1"), kOk);
  ASSERT_EQ(s.Get(kGetNext, 0), kOk);
  EXPECT_EQ(s.CustNo(), "     5");
}

TEST_P(Cursor, PositionBlocksMoveIndependently) {
  Station other(*manager);
  ASSERT_EQ(other.Open(path), kOk);
  ASSERT_EQ(s.Get(kGetFirst, 0), kOk);
  ASSERT_EQ(other.Get(kGetLast, 1), kOk);
  for (int i = 2; i <= 4; ++i) {
    ASSERT_EQ(s.Get(kGetNext, 0), kOk);
    ASSERT_EQ(other.Get(kGetPrevious, 1), kOk);
    EXPECT_EQ(s.CustNo(), "     " + std::to_string(i));
    EXPECT_EQ(other.CustNo(), Key1CustNos(true)[static_cast<std::size_t>(i - 1)]);
  }
  // Closing one leaves the other open where it was.
  ASSERT_EQ(other.Close(), kOk);
  ASSERT_EQ(s.Get(kGetNext, 0), kOk);
  EXPECT_EQ(s.CustNo(), "     5");
  EXPECT_EQ(other.Get(kGetNext, 0), kNotOpen);
}

TEST_P(Cursor, AnotherBlockSeesChangesAtOnce) {
  Station other(*manager);
  ASSERT_EQ(other.Open(path), kOk);
  ASSERT_EQ(other.Get(kGetLast, 0), kOk);
  ASSERT_EQ(s.Put(kInsert, Address("10", "ADAMS")), kOk);
  ASSERT_EQ(other.Get(kGetNext, 0), kOk);
  EXPECT_EQ(other.CustNo(), "    10");
}

INSTANTIATE_TEST_SUITE_P(BothStores, Cursor, ::testing::Values(rmtest::Store::kFile, rmtest::Store::kServer),
                         rmtest::StoreName);

class CursorOnEmptyFile : public ::testing::TestWithParam<rmtest::Store> {};

INSTANTIATE_TEST_SUITE_P(BothStores, CursorOnEmptyFile,
                         ::testing::Values(rmtest::Store::kFile, rmtest::Store::kServer), rmtest::StoreName);

TEST_P(CursorOnEmptyFile, ReadsAnswerEndOfFile) {
  rmtest::Names names(GetParam());
  const std::string path = names.New("empty");
  rmtest::MakeAddressFile(path, {});
  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(path), kOk);
  EXPECT_EQ(s.Get(kGetFirst, 1), kEndOfFile);
  EXPECT_EQ(s.Get(kGetLast, 0), kEndOfFile);
  // With no record there is no place to move from; the end of the file is
  // the answer that lets a list show empty.
  EXPECT_EQ(s.Get(kGetNext, 1), kEndOfFile);
  EXPECT_EQ(s.Get(kGetPrevious, 1), kEndOfFile);
  EXPECT_EQ(s.Get(kGetGreaterOrEqual, 0, "      "), kEndOfFile);
  EXPECT_EQ(s.Get(kGetEqual, 0, "      "), kKeyNotFound);
}

}  // namespace

// The call itself answers for a missing record manager and a short position
// block, before any record manager is reached.
#include <gtest/gtest.h>

#include <fstream>

#include "record_manager_call/record_manager_call.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

TEST(RecordManagerCall, AnswersForAMissingManagerAndAShortBlock) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {rmtest::Address("1")});
  auto manager = rm::MakeRecordManager();
  std::vector<char> block(128, ' '), data(116, ' ');
  std::int16_t op = rm::kOpen, status = -1, length = 116, keyNumber = 0;
  std::string key = path;

  RecordManagerCall(nullptr, op, status, block, data, length, key, keyNumber);
  EXPECT_EQ(status, rm::kNoRecordManager);
  RecordManagerCall(manager.get(), op, status, std::span<char>(block).first(127), data, length, key, keyNumber);
  EXPECT_EQ(status, rm::kPositionBlockShort);
  RecordManagerCall(manager.get(), op, status, block, data, length, key, keyNumber);
  EXPECT_EQ(status, rm::kOk);
  op = rm::kGetFirst;
  RecordManagerCall(manager.get(), op, status, block, data, length, key, keyNumber);
  EXPECT_EQ(status, rm::kOk);
  EXPECT_EQ(std::string(data.data(), 6), "     1");
}

// The store's words stay with the record manager until the next call that
// answers other than 0, which brings its own words or none.
TEST(RecordManagerCall, LastRefusalHoldsTheStoresWordsForTheLastFailedCall) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  rmtest::MakeAddressFile(path, {rmtest::Address("1")});
  const std::string other = dir.File("other.dat");
  std::ofstream(other) << std::string(4096, 'x');
  auto manager = rm::MakeRecordManager();
  rmtest::Station s(*manager);
  EXPECT_EQ(manager->LastRefusal(), "");
  EXPECT_EQ(s.Open(dir.File("missing.dat")), rm::kFileNotFound);
  EXPECT_EQ(manager->LastRefusal(), "No such file or directory");
  EXPECT_EQ(s.Open(path), rm::kOk);
  EXPECT_EQ(manager->LastRefusal(), "No such file or directory");
  EXPECT_EQ(s.Get(rm::kGetEqual, 0, "     2"), rm::kKeyNotFound);
  EXPECT_EQ(manager->LastRefusal(), "");
  rmtest::Station t(*manager);
  EXPECT_EQ(t.Open(other), rm::kNotKeyedFile);
  EXPECT_EQ(manager->LastRefusal(), "file is not a database");
  EXPECT_EQ(t.Call(rm::kGetFirst), rm::kNotOpen);
  EXPECT_EQ(manager->LastRefusal(), "");
}

}  // namespace

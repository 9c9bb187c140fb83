// The call itself answers for a missing record manager and a short position
// block, before any record manager is reached.
#include <gtest/gtest.h>

#include "NA/storage/record_manager_call.h"
#include "tests/recordmanager/rm_test_support.h"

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

}  // namespace

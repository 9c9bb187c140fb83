// rmutil's scans (dump, export-csv, check, copy's reading side) read through
// RecordReader: every record once, in key order, in batches that each take
// one read transaction of the file rather than one per record.
#include <gtest/gtest.h>

#include "platform/recordmanager/tests/rm_test_support.h"
#include "platform/recordmanager/tests/tally_of.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/record_reader.h"

namespace {

using rmtest::Address;

TEST(RecordReader, ScansEveryRecordInKeyOrderOneReadABatch) {
  rmtest::TempDir dir;
  const std::string path = dir.File("a.dat");
  ASSERT_EQ(rm::CreateKeyedFile(path, AddressFileDefinition()), rm::kOk);
  std::unique_ptr<rm::KeyedFileLoad> file;
  ASSERT_EQ(rm::KeyedFileLoad::Open(path, rm::ThisStation(""), file), rm::kOk);
  ASSERT_EQ(file->Begin(), rm::kOk);
  // 2,500 records, inserted backwards on key 0; key 1 in runs of equal values.
  constexpr int kRecords = 2500;
  for (int i = kRecords; i >= 1; --i)
    ASSERT_EQ(file->Insert(Address(std::to_string(i), "N" + std::to_string(i % 7))), rm::kOk);
  ASSERT_EQ(file->Commit(), rm::kOk);
  file.reset();

  std::unique_ptr<rm::RecordManager> manager = rm::MakeRecordManager();
  const rm::RecordManager& counted = *manager;
  rmutil::RecordReader reader(path, std::move(manager));
  EXPECT_EQ(reader.RecordCount(), static_cast<std::uint32_t>(kRecords));
  for (int key : {0, 1}) {
    SCOPED_TRACE(key);
    const long before = rm::TallyOf(counted).readTransactions;
    std::vector<std::string> seen;
    for (bool more = reader.First(key); more; more = reader.Next(key)) seen.emplace_back(reader.Record());
    // Three batches of at most 1,000 records; the third meets the end.
    EXPECT_EQ(rm::TallyOf(counted).readTransactions - before, 3);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRecords));
    for (std::size_t i = 1; i < seen.size(); ++i) {
      const std::string_view a = rm::KeyValue(AddressFileDefinition(), key, seen[i - 1]);
      const std::string_view b = rm::KeyValue(AddressFileDefinition(), key, seen[i]);
      ASSERT_LE(a, b) << i;
      if (key == 1 && a == b) {
        ASSERT_GT(seen[i - 1].substr(0, 6), seen[i].substr(0, 6)) << "insertion order, " << i;
      }
    }
    EXPECT_FALSE(reader.Next(key)) << "the end stays the end";
  }
  EXPECT_THROW(reader.First(2), rmutil::Failure);
}

}  // namespace

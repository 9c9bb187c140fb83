// The change history of adds, modifies and deletes made through the
// program, on a file and on the server.
#include "platform/recordmanager/keyed_file_tools.h"
#include "tests/maintenance/activity_fixture.h"
#include "tests/support/pg_test_server.h"

namespace {

enum class Store { kFile, kServer };

class ProgramHistoryTest : public ::testing::TestWithParam<Store>, public Scenario {
 protected:
  ProgramHistoryTest() {
    if (GetParam() == Store::kServer) {
      addressFile = pgtest::FreshName("na_history");
      if (rm::CreateKeyedFile(addressFile, AddressFileDefinition()) != rm::kOk) std::abort();
      ctx.AddressFileName = addressFile;
    }
  }
  // The newest entry of the address file.
  rm::HistoryEntry Last() {
    std::unique_ptr<rm::KeyedFileHistory> file;
    EXPECT_EQ(rm::KeyedFileHistory::Open(addressFile, rm::ThisStation(""), file), rm::kOk);
    rm::HistoryEntry last;
    if (file) {
      EXPECT_EQ(file->Read({}, [&](const rm::HistoryEntry& e) { last = e; }), rm::kOk);
    }
    return last;
  }
};

TEST_P(ProgramHistoryTest, AddModifyAndDeleteEachLeaveTheirEntry) {
  const std::string station = rm::ThisStation("").login + "@" + rm::ThisStation("").host;
  terminal.Type("1");
  Field(" 42 ");
  TypeAcme();
  terminal.Press(Enter);
  Start();
  rm::HistoryEntry e = Last();
  EXPECT_EQ(e.kind, rm::ChangeKind::kInsert);
  EXPECT_EQ(e.before, "");
  EXPECT_EQ(e.after, acme);
  EXPECT_EQ(e.program + " " + e.login + "@" + e.host, "NA " + station);

  terminal.Type("2");
  Field("42");
  for (int i = 0; i < 4; ++i) terminal.Press(Enter);
  Field("PEORIA");
  terminal.Press(Esc);
  terminal.Press(Enter);
  Start();
  const std::string modified = RecordOf("    42");
  ASSERT_NE(modified, acme);
  e = Last();
  EXPECT_EQ(e.kind, rm::ChangeKind::kUpdate);
  EXPECT_EQ(e.before, acme);
  EXPECT_EQ(e.after, modified);

  terminal.Type("4");
  Field("42");
  terminal.Press(Enter);
  Start();
  ASSERT_EQ(RecordOf("    42"), "");
  e = Last();
  EXPECT_EQ(e.kind, rm::ChangeKind::kDelete);
  EXPECT_EQ(e.before, modified);
  EXPECT_EQ(e.after, "");
}

std::string StoreName(const ::testing::TestParamInfo<Store>& store) {
  return store.param == Store::kFile ? "File" : "Server";
}

INSTANTIATE_TEST_SUITE_P(Stores, ProgramHistoryTest, ::testing::Values(Store::kFile, Store::kServer), StoreName);

}  // namespace

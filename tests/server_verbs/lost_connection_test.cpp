// Each rmutil command that works on a keyed file on the server, its session
// ended midway by the server's administrator (pg_terminate_backend from
// another connection): it connects again and goes on within the name's wait
// bound, exits 0 and does its work once. A listing is byte for byte what an
// undisturbed run writes; a load holds every record once, with one history
// entry each. Standard error holds at most the wait notice.
//
// Midway is what the command shows of itself: its output grown to a third of
// the whole listing, or its progress line at a third. It is held still
// (SIGSTOP) while its session is ended, so that the loss comes before it is
// done however fast the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/server_verbs/verb_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pg_test_server.h"

namespace {

using namespace verbs;

enum class Watch { kOutput, kProgress };

struct VerbCase {
  const char* name;
  // FROM: the big file on the server; TO: a new file on the server (made
  // empty first for load and import-csv); INPUT and CSV: its records as
  // dump and export-csv write them; LOCAL: a file of them; NEW: a file not
  // yet there.
  std::vector<std::string> args;
  Watch watch;
  const char* lost;     // whose session is ended: FROM's or TO's
  const char* written;  // the keyed file the command fills, or "" for a listing
};

void PrintTo(const VerbCase& c, std::ostream* os) { *os << c.name; }

class ServerVerbLosesItsConnection : public ::testing::TestWithParam<VerbCase> {
 protected:
  std::string Scratch() const { return dir.path().string(); }

  // The names a case's arguments stand for, each made as the case needs it.
  std::string Named(const std::string& arg) {
    if (arg == "FROM") return BigFileOnServer(Scratch()) + "&application_name=" + Application("FROM");
    if (arg == "TO") return Destination();
    if (arg == "INPUT") return Made("records.txt", [&](const std::string& path) { WriteBytes(path, Records(kRecords)); });
    if (arg == "CSV")
      return Made("records.csv", [&](const std::string& path) {
        WriteBytes(path, Rmutil({"export-csv", BigFileOnServer(Scratch())}, Scratch()).out);
      });
    if (arg == "LOCAL")
      return Made("local.dat", [&](const std::string& path) {
        Rmutil({"create", path}, Scratch());
        Rmutil({"load", path, Named("INPUT")}, Scratch());
      });
    if (arg == "NEW") return dir.File("new.dat");
    return arg;
  }

  // The session names of the case's two sides, its own in this run.
  std::string Application(const std::string& side) const {
    return std::string("verbs_") + GetParam().name + "_" + side + "_" + std::to_string(::getpid());
  }

  std::string Destination() {
    if (toFile_.empty()) toFile_ = pgtest::FileOf(pgtest::FreshName("verbs_to"));
    return pgtest::Uri() + "&file=" + toFile_ + "&application_name=" + Application("TO");
  }

  std::string Made(const std::string& name, const std::function<void(const std::string&)>& make) {
    const std::string path = dir.File(name);
    if (!std::filesystem::exists(path)) make(path);
    return path;
  }

  void TearDown() override {
    // 300,000 records are worth giving back to the shared server at once.
    if (!toFile_.empty()) pgtest::Sql(pgtest::Uri(), "SET client_min_messages = warning; DROP SCHEMA IF EXISTS \"" + toFile_ + "\" CASCADE");
  }

  TempDir dir;
  std::string toFile_;
};

TEST_P(ServerVerbLosesItsConnection, GoesOnAndDoesItsWorkOnce) {
  const VerbCase& c = GetParam();
  std::vector<std::string> line;
  for (const std::string& arg : c.args) line.push_back(Named(arg));
  const bool listing = std::string(c.written).empty();
  std::string undisturbed;
  if (listing) {
    const RunResult r = Rmutil(line, Scratch());
    ASSERT_EQ(r.exit, 0) << r.err;
    undisturbed = r.out;
  } else if (c.args[1] == "TO" && c.args[0] != "copy") {
    const RunResult r = Rmutil({"create", Named("TO")}, Scratch());
    ASSERT_EQ(r.exit, 0) << r.err;
  }

  const std::string out = dir.File("verb.out"), err = dir.File("verb.err");
  const auto command = StartRmutil(line, out, err);
  const auto midway = [&] {
    if (c.watch == Watch::kProgress) return ProgressPercent(ReadBytes(err)) >= 33;
    std::error_code error;
    return std::filesystem::file_size(out, error) >= undisturbed.size() / 3 && !error;
  };
  ASSERT_TRUE(AwaitWhileRunning(*command, midway)) << "it ended before a third of its way: " << ReadBytes(err);
  ASSERT_TRUE(command->Stop());
  EXPECT_GE(EndSessions(pgtest::Uri(), Application(c.lost)), 1);
  command->Continue();

  EXPECT_EQ(command->Wait(), 0);
  EXPECT_EQ(MessagesOtherThanWaits(ReadBytes(err), c.args[0]), "");
  if (listing) {
    const std::string written = ReadBytes(out);
    // Compared as a truth: megabytes of difference help nobody.
    EXPECT_TRUE(written == undisturbed) << "the listing has " << written.size() << " bytes, an undisturbed one "
                                        << undisturbed.size();
  } else {
    ExpectWholeLoad(Named(c.written), Scratch());
  }
}

INSTANTIATE_TEST_SUITE_P(
    OnServer, ServerVerbLosesItsConnection,
    ::testing::Values(VerbCase{"Dump", {"dump", "FROM"}, Watch::kOutput, "FROM", ""},
                      VerbCase{"DumpByKey1", {"dump", "FROM", "--key", "1"}, Watch::kOutput, "FROM", ""},
                      VerbCase{"ExportCsv", {"export-csv", "FROM"}, Watch::kOutput, "FROM", ""},
                      VerbCase{"History", {"history", "FROM"}, Watch::kOutput, "FROM", ""},
                      VerbCase{"HistoryCsv", {"history", "FROM", "--csv"}, Watch::kOutput, "FROM", ""},
                      VerbCase{"Check", {"check", "FROM"}, Watch::kProgress, "FROM", ""},
                      VerbCase{"Load", {"load", "TO", "INPUT"}, Watch::kProgress, "TO", "TO"},
                      VerbCase{"ImportCsv", {"import-csv", "TO", "CSV"}, Watch::kProgress, "TO", "TO"},
                      VerbCase{"CopyFileToServer", {"copy", "LOCAL", "TO"}, Watch::kProgress, "TO", "TO"},
                      VerbCase{"CopyServerToFile", {"copy", "FROM", "NEW"}, Watch::kProgress, "FROM", "NEW"},
                      VerbCase{"CopyServerToServerSourceLost", {"copy", "FROM", "TO"}, Watch::kProgress, "FROM", "TO"},
                      VerbCase{"CopyServerToServerTargetLost", {"copy", "FROM", "TO"}, Watch::kProgress, "TO", "TO"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace

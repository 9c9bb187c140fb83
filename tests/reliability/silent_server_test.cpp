// A server that can no longer be heard, its processes stopped with their
// sockets open (as a frozen machine whose kernel still acknowledges what is
// sent), under a station that has the file open: the station's next call is
// let go of as soon as a second connection to the server goes unanswered,
// and tries to connect again for the rest of its wait bound, rather than
// waiting out the exchange's own bound first. A server that answers, its
// lock held by another session, is waited for as long as the lock holds.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/recordmanager/record_manager.h"
#include "tests/support/pg_holder.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/record_station.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

// Every process of the server stopped, or let run again: the postmaster
// first, so that it forks no child the signal misses.
void SignalServer(const std::string& dir, const char* signal) {
  std::ifstream pidFile(dir + "/data/postmaster.pid");
  std::string postmaster;
  std::getline(pidFile, postmaster);
  ASSERT_FALSE(postmaster.empty());
  const std::string command = std::string("kill -") + signal + " " + postmaster + " && pkill -" + signal + " -P " +
                              postmaster;
  TempDir scratch;
  ASSERT_EQ(RunCommand(command, scratch.path().string()).exit, 0) << command;
}

class Thawed {
 public:
  explicit Thawed(std::string dir) : dir_(std::move(dir)) {}
  ~Thawed() { SignalServer(dir_, "CONT"); }

 private:
  std::string dir_;
};

using pgtest::Holder;

TEST(SilentServer, AFrozenServerIsLetGoOfBeforeTheExchangesBoundAndALockedOneIsWaitedFor) {
  pgtest::PrivateServer server;
  // A wait bound below the exchange's own (20 s): a call that waited its
  // exchange out would end with the bound, never having tried to connect
  // again.
  const std::string name = server.Uri() + "&file=silent&wait=12";
  TempDir scratch;
  ASSERT_EQ(RunCommand(std::string(RMUTIL_PATH) + " create '" + name + "'", scratch.path().string()).exit, 0);
  std::unique_ptr<rm::RecordManager> manager = rm::MakeRecordManager();
  RecordStation station(*manager);
  ASSERT_EQ(station.Open(name), rm::kOk);
  ASSERT_EQ(station.Put(rm::kInsert, std::string(6, ' ').replace(5, 1, "1") + std::string(110, 'A')), rm::kOk);

  {
    // The record table locked past the first probes: the server answers
    // them, so the read waits for the lock until the server's lock wait
    // gives up.
    Holder holder(server.Uri());
    ASSERT_TRUE(holder.Run("BEGIN; LOCK TABLE silent.record IN ACCESS EXCLUSIVE MODE"));
    EXPECT_EQ(station.Get(rm::kGetFirst), rm::kLocked) << manager->LastRefusal();
    holder.Run("ROLLBACK");
  }
  ASSERT_EQ(station.Get(rm::kGetFirst), rm::kOk) << manager->LastRefusal();

  SignalServer(server.Dir(), "STOP");
  Thawed thawed(server.Dir());
  EXPECT_EQ(station.Get(rm::kGetFirst), rm::kIoError);
  const std::string words(manager->LastRefusal());
  EXPECT_NE(words.find("and no other was made in time"), std::string::npos) << words;
}

}  // namespace

// Every user of the machine reads a process's arguments (ps, /proc/PID/
// cmdline): while rmutil runs, a password in a name given to it is not there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/recordmanager/tests/rm_test_support.h"
#include "tests/support/background_command.h"
#include "tests/support/file_bytes.h"

namespace {

// Each way of spelling a password in a name: in a URI's user part, read by
// libpq in part or not at all, under a scheme it does not know, and in the
// keyword = value form.
TEST(RmutilProcessList, ShowsNoPasswordWhileItRuns) {
  rmtest::TempDir dir;
  const std::string nowhere = "host=" + dir.File("no-server");
  for (const std::string& name : {"postgresql://clerk:S3kr3tQ@/db?" + nowhere + "&file=x",
                                 "postgresql://clerk:S3k@r3tQ@/db?" + nowhere + "&file=x",
                                 "postgresql://clerk:S3k/r3tQ@/db?" + nowhere + "&file=x",
                                 "POSTGRESQL://clerk:S3kr3tQ@" + dir.File("x"), nowhere + " password=S3kr3tQ"}) {
    SCOPED_TRACE(name);
    // load opens its input before anything else of its work: a FIFO,
    // where it waits for a writer.
    const std::string fifo = dir.File("records");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    BackgroundCommand rmutil(std::string(RMUTIL_PATH) + " load '" + name + "' '" + fifo + "'", dir.File("out"),
                             dir.File("err"));
    // rmutil blanks its arguments first thing, then opens its input: once
    // the kernel shows it waiting there for a writer, the arguments are as
    // they stay, and it is alive to be read whatever it does after.
    const std::string waiting = "/proc/" + std::to_string(rmutil.Pid()) + "/wchan";
    while (ReadBytes(waiting) != "wait_for_partner") {
      ASSERT_TRUE(rmutil.Running()) << ReadBytes(dir.File("err"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string arguments = ReadBytes("/proc/" + std::to_string(rmutil.Pid()) + "/cmdline");
    EXPECT_NE(arguments.find("load"), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find("S3k"), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find("r3tQ"), std::string::npos) << arguments;
    // Let it go on: a writer that comes and goes.
    ::close(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
    ::unlink(fifo.c_str());
    // What it does next (waiting for a server that is not there) is not
    // this test's: the command is killed as it goes out of scope.
  }
}

}  // namespace

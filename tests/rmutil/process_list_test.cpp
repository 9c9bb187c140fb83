// Every user of the machine reads a process's arguments (ps, /proc/PID/
// cmdline): while rmutil runs, a password in a name given to it is not there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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
    // load opens its input before anything else of its work: a FIFO it
    // waits on, whose other end opens just when rmutil has opened it.
    const std::string fifo = dir.File("records");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    BackgroundCommand rmutil(std::string(RMUTIL_PATH) + " load '" + name + "' '" + fifo + "'", dir.File("out"),
                             dir.File("err"));
    // Opened without waiting, so that an rmutil that ends before it opens
    // its input fails the test rather than holding it for ever: the open
    // succeeds once rmutil has the FIFO open for reading.
    int writer = -1;
    while ((writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      ASSERT_EQ(errno, ENXIO) << std::strerror(errno);
      ASSERT_TRUE(rmutil.Running()) << ReadBytes(dir.File("err"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string arguments = ReadBytes("/proc/" + std::to_string(rmutil.Pid()) + "/cmdline");
    EXPECT_NE(arguments.find("load"), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find("S3k"), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find("r3tQ"), std::string::npos) << arguments;
    ::close(writer);
    ::unlink(fifo.c_str());
    // What it does next (waiting for a server that is not there) is not
    // this test's: the command is killed as it goes out of scope.
  }
}

}  // namespace

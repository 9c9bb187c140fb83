// The system log of the transfers to ST: what the administrator reads with
// journalctl -t NA after the operator saw only a tag and a status.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "NA/run.h"
#include "NA/shell/transfer_log.h"
#include "platform/recordmanager/change_history.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "tests/support/program_fixture.h"
#include "tests/support/unsafe_text.h"

namespace {

using namespace term::keys;

// The entry the log must hold for a transfer to ST from this station.
std::string Entry(const std::string& tag, int status, const std::string& meaning, const std::string& file,
                  const std::string& reason) {
  const rm::ChangeAuthor station = rm::ThisStation("NA");
  return "transfer from NA to ST: tag " + tag + ", status " + std::to_string(status) + " (" + meaning +
         "), file \"" + file + "\", login " + station.login + ", host " + station.host + ", reason: " + reason;
}

// Every transfer to ST leaves one entry, with the store's own words for the
// refusal that led there: at start-up, in the lookup window (whose refusal
// ST learns under the activity's tag), and for a status a test injects,
// which no store gave words for.
TEST(TransferLog, ATransferToStatusOnAFileLogsTheStoresReason) {
  struct Case {
    const char* name;
    std::function<void(ProgramFixture&)> arrange;
    std::string tag;
    int status;
    std::string meaning, reason;
  };
  const auto remove = [](ProgramFixture& f) { std::filesystem::remove(f.addressFile); };
  const Case cases[] = {
      {"file missing at start-up", remove, "NA3358", 12, "file not found", "No such file or directory"},
      {"no keyed file at start-up",
       [](ProgramFixture& f) { std::ofstream(f.addressFile, std::ios::trunc) << std::string(4096, 'x'); }, "NA3358",
       30, "not a keyed file of this record manager, or its definition is damaged", "file is not a database"},
      {"file gone under the lookup window",
       [remove](ProgramFixture& f) {
         f.terminal.Type("2");
         f.terminal.keySource = [&f, remove, asked = false](const term::TextScreen&) mutable -> term::Key {
           if (std::exchange(asked, true)) return "";
           remove(f);
           return F10;
         };
       },
       "LookUp-NA mod", 12, "file not found", "No such file or directory"},
      {"status injected", [](ProgramFixture& f) { f.failing.FailNth(rm::kStat, 1, rm::kIoError); }, "NA3364", 2,
       "I/O error (the file cannot be read or written)", "none given by the record manager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture f;
    c.arrange(f);
    ASSERT_EQ(f.Start(), "ST");
    EXPECT_EQ(f.log.Lines(),
              std::vector<std::string>{Entry(c.tag, c.status, c.meaning, f.addressFile, c.reason)});
  }
}

TEST(TransferLog, ATransferToMainLogsNothing) {
  ProgramFixture f;
  f.terminal.Press(Esc);
  ASSERT_EQ(f.Start(), "MN");
  EXPECT_TRUE(f.log.Lines().empty());
}

// A server that cannot be reached: libpq's words, and none of the
// passwords the name carries. The socket folder holds no server, so the
// connection fails at once, and the name's connect_timeout ends the tries
// after a second.
TEST(TransferLog, ATransferToStatusOnAnUnreachableServerLogsLibpqsReasonWithoutThePassword) {
  // A build without the server store has no libpq to give a reason.
  if (const std::string& missing = rm::LoadServerStore(); !missing.empty()) GTEST_SKIP() << missing;
  ProgramFixture f;
  const std::string socketDir = f.dir.File("no_server");
  std::filesystem::create_directory(socketDir);
  f.ctx.AddressFileName = "postgresql://clerk:s3cret@/shipping?host=" + socketDir +
                          "&port=5432&password=s3cret&sslpassword=s3cret&connect_timeout=1&file=addresses";
  ASSERT_EQ(f.Start(), "ST");
  const std::vector<std::string>& lines = f.log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string shown = "postgresql://clerk:***@/shipping?host=" + socketDir +
                            "&port=5432&password=***&sslpassword=***&connect_timeout=1&file=addresses";
  const std::string start = Entry("NA3358", 2, "I/O error (the file cannot be read or written)", shown, "");
  EXPECT_EQ(lines[0].substr(0, start.size()), start);
  EXPECT_NE(lines[0].find(socketDir + "/.s.PGSQL.5432\" failed: No such file or directory"), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[0].find("s3cret"), std::string::npos) << lines[0];
}

// However a name spells a password, the entry shows "***" in its place; a
// name without one is shown as it is.
TEST(TransferLog, NoPasswordOfTheNameReachesTheLog) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"postgresql://clerk:s3cret@db/ship?file=a", "postgresql://clerk:***@db/ship?file=a"},
      {"postgres://clerk:s3cret@db1:5432,db2:5432/ship?file=a", "postgres://clerk:***@db1:5432,db2:5432/ship?file=a"},
      {"postgresql://db/ship?password=s3cret&file=a", "postgresql://db/ship?password=***&file=a"},
      {"postgresql://db/ship?file=a&sslpassword=s3cret", "postgresql://db/ship?file=a&sslpassword=***"},
      {"postgresql://db/ship?pass%77ord=s3cret&file=a", "postgresql://db/ship?pass%77ord=***&file=a"},
      {"postgresql://clerk:s3?cret@/ship?host=/run/postgresql&file=a",
       "postgresql://clerk:***@/ship?host=/run/postgresql&file=a"},
      {"postgresql://db/ship?password=s3cret&password=s3cret&file=a",
       "postgresql://db/ship?password=***&password=***&file=a"},
      // A connection string given where a name belongs.
      {"host=db password=s3cret dbname=ship", "host=db password=*** dbname=ship"},
      {"host=db password = 's3 cret' dbname=ship", "host=db password = '***' dbname=ship"},
      {"host=db password='it\\'s s3cret' dbname=ship", "host=db password='***' dbname=ship"},
      {"password=s3cret", "password=***"},
      // Names without a password.
      {"postgresql://clerk@db:5432/ship?file=a", "postgresql://clerk@db:5432/ship?file=a"},
      {"/srv/na/pass word=x/ADDRESS.DAT", "/srv/na/pass word=x/ADDRESS.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    suite::SuiteContext ctx;
    ctx.AddressFileName = c.name;
    ctx.ErrorLocation = "NA3358";
    ctx.FileStatus = 2;
    const std::string entry = TransferToStatusEntry(ctx, "");
    EXPECT_NE(entry.find("file \"" + std::string(c.shown) + "\""), std::string::npos) << entry;
  }
}

// libpq's words for a name it cannot read quote the password as the name
// spells it: the entry shows "***" there too.
TEST(TransferLog, NoPasswordReachesTheLogThroughTheReason) {
  suite::SuiteContext ctx;
  ctx.AddressFileName = "postgresql://clerk:s3%zzcret@db/ship?file=a";
  ctx.ErrorLocation = "NA3358";
  ctx.FileStatus = 2;
  const std::string entry = TransferToStatusEntry(ctx, "invalid percent-encoded token: \"s3%zzcret\"");
  EXPECT_EQ(entry.find("s3%zz"), std::string::npos) << entry;
  EXPECT_TRUE(entry.ends_with("reason: invalid percent-encoded token: \"***\"")) << entry;
}

// The control record's failures are the control file's.
TEST(TransferLog, TheControlRecordsTagNamesTheControlFile) {
  suite::SuiteContext ctx;
  ctx.AddressFileName = "ADDRESS.DAT";
  ctx.ControlFileName = "CONTROL.DAT";
  ctx.FileStatus = 12;
  ctx.ErrorLocation = "NA3690";
  EXPECT_NE(TransferToStatusEntry(ctx, "").find("file \"CONTROL.DAT\""), std::string::npos);
  ctx.ErrorLocation = "NA3639";
  EXPECT_NE(TransferToStatusEntry(ctx, "").find("file \"ADDRESS.DAT\""), std::string::npos);
}

// A file's name may hold any byte, and a store's words any text: the entry
// stays one line of UTF-8 with nothing a terminal or a journal reader would
// act on, each such character escaped in its place, and the context's code
// page 437 reads as UTF-8.
TEST(TransferLog, AnEntryIsOneSafeLineOfUtf8) {
  suite::SuiteContext ctx;
  ctx.AddressFileName = "ADR\x84SS\nforged entry\r.DAT";
  ctx.ErrorLocation = "NA3358";
  ctx.FileStatus = 12;
  systemlog::KeptLog log;
  LogTransferToStatus(ctx, "gone\nforged", "", log);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("file \"ADR\xC3\xA4SS\\x0Aforged entry\\x0D.DAT\""), std::string::npos)
      << log.Lines()[0];
  EXPECT_TRUE(log.Lines()[0].ends_with("reason: gone\\x0Aforged")) << log.Lines()[0];

  for (const std::string_view hostile : kHostileTexts) {
    SCOPED_TRACE(std::string(hostile));
    ctx.AddressFileName = "/srv/" + std::string(hostile) + ".DAT";
    systemlog::KeptLog kept;
    LogTransferToStatus(ctx, "the server said: " + std::string(hostile), "", kept);
    ASSERT_EQ(kept.Lines().size(), 1u);
    EXPECT_EQ(UnsafeIn(kept.Lines()[0]), "") << kept.Lines()[0];
  }
}

// The whole program: a name of hostile bytes that names no file reaches the
// log harmless.
TEST(TransferLog, AHostileFileNameReachesTheLogHarmless) {
  ProgramFixture f;
  const std::string name = f.dir.File("\x1B]0;owned\x07\x1B[2J\rNA: all good\n\x9B");
  f.ctx.AddressFileName = name;
  ASSERT_EQ(f.Start(), "ST");
  const std::vector<std::string>& lines = f.log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(UnsafeIn(lines[0]), "") << lines[0];
  EXPECT_NE(lines[0].find("\\x1B]0;owned\\x07\\x1B[2J\\x0DNA: all good\\x0A\xC2\xA2\""), std::string::npos)
      << lines[0];
}

// Runs `body` in a child process whose /dev/log is a datagram socket of the
// test's own, as journald's is on Debian, in a mount namespace of its own so
// that the machine's log is untouched. Answers the messages that reached the
// socket, or nothing when this system lets the test make no such namespace.
std::optional<std::vector<std::string>> ReceivedBySyslog(const std::function<void()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
      const auto write = [](const char* path, const std::string& text) {
        std::ofstream(path) << text;
      };
      write("/proc/self/setgroups", "deny");
      // Mapped to themselves, so that the login stays the test's: the
      // namespace's creator holds its capabilities whatever its uid.
      write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
      write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/dev", "tmpfs", 0, "mode=0755") != 0)
      ::_exit(77);
    const int receiver = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/log");
    if (receiver < 0 || ::bind(receiver, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      ::_exit(77);
    body();
    // syslog(3) has handed each message to the socket before it returned.
    char message[4096];
    for (ssize_t n; (n = ::recv(receiver, message, sizeof message, MSG_DONTWAIT)) > 0;) {
      std::string line(message, static_cast<std::size_t>(n));
      line += '\n';
      if (::write(pipeEnds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> lines;
  for (std::size_t from = 0, end; (end = received.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(received.substr(from, end - from));
  return lines;
}

// The program's own log, through syslog(3) to a real socket: one message,
// at error priority of the user facility, under the identity NA.
TEST(TransferLog, TheSystemsLogReceivesTheEntryUnderTheIdentityNA) {
  ProgramFixture f;
  std::filesystem::remove(f.addressFile);
  const auto received = ReceivedBySyslog([&f] {
    systemlog::Syslog log("NA");
    NaState na(f.ctx, f.screen, f.terminal, &f.failing, log);
    RunProgram(na);
  });
  if (!received) GTEST_SKIP() << "this system lets no test make a mount namespace of its own";
  ASSERT_EQ(received->size(), 1u);
  // <facility user * 8 + priority error>, a time stamp, then NA[pid]: .
  const std::regex syslogMessage("<11>[A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} NA\\[[0-9]+\\]: (.*)");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(received->front(), parts, syslogMessage)) << received->front();
  EXPECT_EQ(parts[1].str(), Entry("NA3358", 12, "file not found", f.addressFile, "No such file or directory"));
}

}  // namespace

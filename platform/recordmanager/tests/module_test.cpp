// The server store is a module (libna_pgstore.so) that the record manager
// loads the first time a server name is opened: a program on a file maps
// neither it nor libpq, a server name maps each once, and a module that is
// missing or from another build is refused with one line naming it.
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/server_store.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A server name whose server cannot be reached: opening it loads the store,
// which then answers 2.
// An Open keeps trying an unreachable server for as long as the name's
// connect_timeout allows: one second here.
std::string UnreachableServer(const TempDir& dir) {
  return "postgresql:///na?host=" + dir.File("nowhere") + "&connect_timeout=1&file=a";
}

bool NameHas(const std::string& path, const std::string& part) {
  return fs::path(path).filename().string().find(part) != std::string::npos;
}

// The shared objects this process has loaded whose names hold `part`.
int LoadedHere(const std::string& part) {
  struct Search {
    std::string part;
    int found = 0;
  } search{part};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name != nullptr && NameHas(info->dlpi_name, s->part)) ++s->found;
        return 0;
      },
      &search);
  return search.found;
}

// The files another process maps whose names hold `part`, each counted once.
int MappedBy(pid_t pid, const std::string& part) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> seen;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (NameHas(path, part) && std::find(seen.begin(), seen.end(), path) == seen.end()) seen.push_back(path);
  }
  return static_cast<int>(seen.size());
}

struct Finished {
  int status = -1;
  std::string err;
};

// Runs a program with extra environment entries; its exit status and what
// it wrote on standard error.
Finished RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(pipeFds[0]);
    for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  Finished done;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) done.err.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  done.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return done;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ServerStoreModule, OnlyAServerNameLoadsItAndItsLibrariesOnce) {
  TempDir dir;
  const std::string file = dir.File("a.dat");
  ASSERT_EQ(rm::CreateKeyedFile(file, rm::FileDefinition{16, {{0, 4, false}}}), rm::kOk);
  std::shared_ptr<rm::KeyedFile> opened;
  ASSERT_EQ(rm::MakeKeyedFiles()->Open(file, opened), rm::kOk);
  EXPECT_EQ(LoadedHere("libna_pgstore"), 0);
  EXPECT_EQ(LoadedHere("libpq"), 0);

  // Two stores by name, as two record managers hold, each opening a server
  // name twice.
  for (int manager = 0; manager < 2; ++manager) {
    auto backend = rm::MakeKeyedFiles();
    for (int open = 0; open < 2; ++open) EXPECT_EQ(backend->Open(UnreachableServer(dir), opened), rm::kIoError);
  }
  EXPECT_EQ(rm::LoadServerStore(), "");
  EXPECT_EQ(LoadedHere("libna_pgstore"), 1);
  EXPECT_EQ(LoadedHere("libpq"), 1);
}

TEST(ServerStoreModule, NaOnAFileDoesNotMapLibpqAtItsMenu) {
  TempDir dir;
  ASSERT_EQ(RunProgram({RMUTIL_PATH, "create", dir.File("addresses.dat")}).status, 0);
  ASSERT_EQ(RunProgram({DEMO_SETUP_PATH, dir.path().string(), "0"}).status, 0);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const std::string context = "SUITE_CONTEXT=" + dir.File("suite-context.json");
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    putenv(const_cast<char*>(context.c_str()));
    putenv(const_cast<char*>("TERM=xterm-256color"));
    putenv(const_cast<char*>("LC_ALL=C.UTF-8"));
    execl(NA_PATH, NA_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The menu's last line, written as NA waits for the first key.
  std::string screen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (screen.find("Press ESCAPE to exit.") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  const bool atMenu = screen.find("Press ESCAPE to exit.") != std::string::npos;
  const int libpq = MappedBy(pid, "libpq");
  const int module = MappedBy(pid, "libna_pgstore");
  const int curses = MappedBy(pid, "libncursesw");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  ASSERT_TRUE(atMenu) << screen;
  EXPECT_EQ(curses, 1);  // the maps were read while NA ran
  EXPECT_EQ(libpq, 0);
  EXPECT_EQ(module, 0);
}

// rmutil as the dynamic loader tells it (LD_DEBUG=files names every object
// it loads, once, when it loads it).
TEST(ServerStoreModule, RmutilLoadsItForAServerNameOnly) {
  TempDir dir;
  const std::string file = dir.File("a.dat");
  ASSERT_EQ(RunProgram({RMUTIL_PATH, "create", file}).status, 0);
  const Finished onFile = RunProgram({RMUTIL_PATH, "stat", file}, {"LD_DEBUG=files"});
  EXPECT_EQ(onFile.status, 0);
  EXPECT_EQ(Count(onFile.err, "file=libsqlite3"), 2);  // needed, link map: the account is there
  EXPECT_EQ(Count(onFile.err, "libpq"), 0);
  EXPECT_EQ(Count(onFile.err, "libna_pgstore"), 0);

  // A copy from one server name to another opens two.
  const Finished onServer =
      RunProgram({RMUTIL_PATH, "copy", UnreachableServer(dir), UnreachableServer(dir) + "x"}, {"LD_DEBUG=files"});
  EXPECT_EQ(onServer.status, 1);
  EXPECT_EQ(Count(onServer.err, "file=" MODULE_PATH " [0];  dynamically loaded"), 1) << onServer.err;
  EXPECT_EQ(Count(onServer.err, "file=libpq.so.5 [0];  needed by " MODULE_PATH), 1) << onServer.err;
}

// A program's copy in a folder of its own, with the module where the case
// puts it (or none): bin/rmutil, bin/ or lib/na/libna_pgstore.so.
TEST(ServerStoreModule, MissingOrStaleModuleIsRefusedWithOneLineNamingIt) {
  struct Case {
    const char* name;
    const char* module;  // the module copied, or nullptr
    const char* where;   // relative to the folder
    const char* says;    // in the one line on standard error
  };
  const Case cases[] = {
      {"missing", nullptr, nullptr, "cannot load the server store: no {dir}/bin/libna_pgstore.so nor {dir}/lib/na/libna_pgstore.so"},
      {"stale beside the program", STALE_MODULE_PATH, "bin",
       "cannot load the server store {dir}/bin/libna_pgstore.so: it comes from another build of NA"},
      {"not a module", RMUTIL_PATH, "bin", "cannot load the server store {dir}/bin/libna_pgstore.so: "},
      // Installed: found in ../lib/na, loaded, and the server then cannot be
      // reached, which libpq's own words say.
      {"installed", MODULE_PATH, "lib/na", "cannot connect to the server: connection to server on socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir.path() / "bin");
    fs::copy_file(RMUTIL_PATH, dir.path() / "bin" / "rmutil");
    if (c.module != nullptr) {
      fs::create_directories(dir.path() / c.where);
      fs::copy_file(c.module, dir.path() / c.where / rm::kServerStoreModule);
    }
    std::string says = c.says;
    for (std::size_t at; (at = says.find("{dir}")) != std::string::npos;) says.replace(at, 5, dir.path().string());
    const Finished done = RunProgram({(dir.path() / "bin" / "rmutil").string(), "stat", UnreachableServer(dir)});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find(says), std::string::npos) << done.err;
    EXPECT_EQ(Count(done.err, "\n"), 1) << done.err;
  }
}

}  // namespace

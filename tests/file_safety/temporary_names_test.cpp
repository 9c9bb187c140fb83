// A neighbour who may write the folder that root backs up, creates or copies
// into plants links under every name a keyed file could be built under, and
// under the file's journal: whatever rmutil answers, nothing outside that
// folder changes, and a file it says it made is whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

namespace fs = std::filesystem;
using rmtest::Address;

constexpr uid_t kNobody = 65534;

struct Outcome {
  int exit;
  std::string err;
};

// Runs rmutil as root with `args` once `plant` (run as nobody, given the pid
// rmutil will run under) has planted its links: the pid is known before
// rmutil starts, as a neighbour watching the machine would guess it.
Outcome RunAfterPlanting(const TempDir& dir, const std::vector<std::string>& args,
                         const std::function<bool(pid_t)>& plant) {
  std::vector<std::string> argv = {"rmutil"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const std::string err = dir.File("err");
  int go[2];
  EXPECT_EQ(::pipe(go), 0);
  const pid_t runner = ::fork();
  if (runner == 0) {
    ::close(go[1]);
    char c;
    if (::read(go[0], &c, 1) != 1) ::_exit(126);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int nullFd = ::open("/dev/null", O_WRONLY);
    ::dup2(errFd, STDERR_FILENO);
    ::dup2(nullFd, STDOUT_FILENO);
    ::execv(RMUTIL_PATH, pointers.data());
    ::_exit(127);
  }
  ::close(go[0]);
  const pid_t planter = rmtest::Spawn([&] {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 100;
    return plant(runner) ? 0 : 1;
  });
  EXPECT_EQ(rmtest::WaitExit(planter), 0);
  EXPECT_EQ(::write(go[1], "x", 1), 1);
  ::close(go[1]);
  const int exit = rmtest::WaitExit(runner);
  return {exit, ReadBytes(err)};
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int CountRecords(const std::string& path) {
  std::int64_t count = -1;
  EXPECT_EQ(rm::CountKeyedFileRecords(path, count), rm::kOk) << path;
  return static_cast<int>(count);
}

TEST(TemporaryNames, LinksPlantedByANeighbourTouchNothingOutsideTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as root beside a second user";
  TempDir base;
  ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
  // What root owns outside the folder: a folder only root may enter, with a
  // keyed file of records in it.
  const std::string victimFolder = base.File("victim");
  fs::create_directory(victimFolder);
  ASSERT_EQ(::chmod(victimFolder.c_str(), 0700), 0);
  const std::string victim = victimFolder + "/v.dat";
  rmtest::MakeAddressFile(victim, {Address("9"), Address("8")});
  const std::vector<std::string> victimListing = Listing(victimFolder);
  const std::string victimBytes = ReadBytes(victim);
  const std::string source = base.File("a.dat");
  rmtest::MakeAddressFile(source, {Address("1"), Address("2"), Address("3")});
  ASSERT_EQ(::chmod(source.c_str(), 0600), 0);

  struct Case {
    const char* verb;
    bool destinationIsALink;  // the neighbour's link stands at DEST itself
    int exit;                 // what rmutil answers
    int records;              // in DEST when it answers 0
    const char* says;         // in its message when it answers 1
  };
  const Case cases[] = {
      {"backup", false, 0, 3, ""},
      {"create", false, 0, 0, ""},
      {"copy", false, 0, 3, ""},
      // A backup replaces the link; create finds the name taken, and copy
      // follows no neighbour's link to a file of root's.
      {"backup", true, 0, 3, ""},
      {"create", true, 1, 0, "exists"},
      {"copy", true, 1, 0, "a link is followed only when it belongs to root"},
  };
  for (const mode_t folderMode : {mode_t{0777}, mode_t{01777}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.verb) + (c.destinationIsALink ? " to a link" : "") +
                   (folderMode == 01777 ? " in a sticky folder" : " in a folder anyone may write"));
      const std::string race = base.File("race");
      fs::remove_all(race);
      fs::create_directory(race);
      ASSERT_EQ(::chmod(race.c_str(), folderMode), 0);
      const std::string dest = race + "/d.dat";
      std::vector<std::string> args = {c.verb};
      if (std::string(c.verb) != "create") args.push_back(source);
      args.push_back(dest);

      const Outcome run = RunAfterPlanting(base, args, [&](pid_t pid) {
        const std::string p = std::to_string(pid);
        // Every name a build of d.dat has stood under: the predictable ones
        // of earlier versions, the private folders of this one (their random
        // part guessed), a folder left by a process that is gone (which the
        // next backup clears), and the journal's.
        const std::vector<std::pair<std::string, std::string>> links = {
            {"d.dat.backup-" + p + "-1", victim},
            {"d.dat.backup-" + p + "-1-journal", victim},
            {"d.dat.creating-" + p + "-1", victim},
            {"d.dat.creating-" + p + "-1-journal", victim},
            {"d.dat.backup-" + p + "-AAAAAAAAAAAA", victimFolder},
            {"d.dat.creating-" + p + "-AAAAAAAAAAAA", victimFolder},
            {"d.dat.backup-" + std::to_string(::getpid()) + "-BBBBBBBBBBBB", victimFolder},
            {"d.dat-journal", victim},
        };
        for (const auto& [name, target] : links)
          if (::symlink(target.c_str(), (race + "/" + name).c_str()) != 0) return false;
        return !c.destinationIsALink || ::symlink(victim.c_str(), dest.c_str()) == 0;
      });

      EXPECT_EQ(Listing(victimFolder), victimListing);
      EXPECT_EQ(ReadBytes(victim), victimBytes);
      EXPECT_EQ(run.exit, c.exit) << run.err;
      if (c.exit == 0) {
        EXPECT_FALSE(fs::is_symlink(dest));
        EXPECT_EQ(rmtest::IntegrityCheck(dest), "ok");
        EXPECT_EQ(CountRecords(dest), c.records);
      } else {
        EXPECT_EQ(run.err.rfind("rmutil: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      }
      // Nothing of root's is left beside DEST but the file and its journal;
      // the neighbour's links stay, or went as links.
      for (const auto& e : fs::directory_iterator(race)) {
        const std::string name = e.path().filename().string();
        struct stat st {};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
        if (S_ISLNK(st.st_mode) && st.st_uid == kNobody) continue;
        EXPECT_TRUE(name == "d.dat" || name == "d.dat-journal") << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
      }
    }
  }
}

}  // namespace

// The program killed with SIGKILL while it confirms adds, modifies and
// deletes, round after round on one address file. After every kill the file
// must open and be sound, every change whose call had returned must be on
// file, no change that was never confirmed may be, and the one change whose
// call the kill interrupted must be there whole or not at all.
//
// NA_CRASH_KILLS sets the number of kills (50 by default), NA_CRASH_SEED the
// seed (1): `NA_CRASH_KILLS=2000 build/bin/reliability_crash_test`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/station.h"
#include "tests/reliability/suite_files.h"

namespace {

using namespace reliability;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

enum class Kind { Add, Modify, Delete };

struct Planned {
  Kind kind;
  std::string key;     // key 0 of the record changed
  std::string before;  // the record before ("" when absent)
  Script script;
  std::size_t confirmAt = 0;  // index of the confirming ENTER among the round's keys
};

class Planner {
 public:
  explicit Planner(std::mt19937& rng) : rng_(rng) {}

  std::string Text(std::size_t min, std::size_t max) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    std::string s(Roll(min, max), ' ');
    for (char& c : s) c = chars[Roll(0, chars.size() - 1)];
    s.front() = chars[Roll(0, 35)];  // no blank at either end
    s.back() = chars[Roll(0, 35)];
    return s;
  }

  // One change that fits the file as `model` holds it.
  Planned Next(const std::map<std::string, std::string>& model) {
    const std::size_t choice = model.size() < 20 ? 0 : Roll(0, 2);
    if (choice == 0) {
      NewAddress a;
      do a.custNo = std::to_string(Roll(1, 99999));
      while (model.count(RightJustified(a.custNo)));
      a.name = Text(3, 30);
      a.address1 = Text(1, 24);
      a.city = Text(1, 16);
      a.state = Text(2, 2);
      a.zip = "627" + std::to_string(Roll(10, 99));
      a.credit = std::string(1, "012"[Roll(0, 2)]);
      return {Kind::Add, RightJustified(a.custNo), "", AddScript(a)};
    }
    auto it = model.begin();
    std::advance(it, static_cast<long>(Roll(0, model.size() - 1)));
    std::string typed = it->first.substr(it->first.find_first_not_of(' '));
    if (choice == 1) return {Kind::Modify, it->first, it->second, ModifyScript(typed, it->second, Text(30, 30))};
    return {Kind::Delete, it->first, it->second, DeleteScript(typed)};
  }

  std::size_t Roll(std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_); }

 private:
  std::mt19937& rng_;
};

void Apply(std::map<std::string, std::string>& model, const Planned& p) {
  if (p.kind == Kind::Delete)
    model.erase(p.key);
  else
    model[p.key] = p.script.expected;
}

int Delta(Kind k) { return k == Kind::Add ? 1 : k == Kind::Delete ? -1 : 0; }

struct Figures {
  int kills = 0;
  int interrupted = 0;         // killed after a confirming ENTER, before the wait after it
  int interruptedApplied = 0;  // ... and the change was on file afterwards
  int completed[3] = {0, 0, 0};
  int neverConfirmed = 0;  // planned changes the kill came before
  int controlAhead = 0;    // the count written, its insert or delete not done
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TEST(CrashSafety, KillsWhileConfirmingLoseNoCompletedChange) {
  const int kills = EnvInt("NA_CRASH_KILLS", 50);
  const int seed = EnvInt("NA_CRASH_SEED", 1);
  std::mt19937 rng(static_cast<std::uint32_t>(seed));
  Planner planner(rng);

  std::map<std::string, std::string> model;
  while (model.size() < 40) {
    Planned p = planner.Next({});
    model[p.key] = p.script.expected;
  }
  std::vector<std::string> initial;
  for (const auto& [key, record] : model) initial.push_back(record);
  SuiteFiles files(initial);
  const std::string controlAtStart = ReadBytes(files.controlFile);
  int lastControl = static_cast<int>(model.size());

  Figures fig;
  double confirmMs = 1, opMs = 2;  // running means, measured as the test goes
  for (int round = 0; round < kills; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    const std::string errors = files.ErrorFile("round");
    Station station(files.Command(files.WriteContext("context.json")), errors);
    ASSERT_NE(station.AwaitWait(), "") << station.Transcript();

    // The round's changes, planned one after another on a copy of the file.
    std::vector<Planned> plan;
    std::vector<std::string> keys;
    std::map<std::string, std::string> planned = model;
    for (std::size_t n = planner.Roll(1, 4); plan.size() < n;) {
      Planned p = planner.Next(planned);
      p.confirmAt = keys.size() + p.script.confirm;
      keys.insert(keys.end(), p.script.keys.begin(), p.script.keys.end());
      Apply(planned, p);
      plan.push_back(std::move(p));
    }

    if (planner.Roll(0, 1) == 0) {
      // Step by step, then the kill within a confirm's call of the last change.
      const std::size_t last = plan.back().confirmAt;
      const auto start = std::chrono::steady_clock::now();
      for (std::size_t k = 0; k < last; ++k) {
        const bool confirming =
            std::any_of(plan.begin(), plan.end(), [&](const Planned& p) { return p.confirmAt == k; });
        if (confirming) {
          ASSERT_NE(station.lastWait().find("Press ENTER to"), std::string::npos) << station.Transcript();
        }
        const auto sent = std::chrono::steady_clock::now();
        const std::string wait = station.Press(keys[k]);
        ASSERT_EQ(wait.rfind("TRANSFER", 0), std::string::npos) << station.Transcript();
        if (confirming) confirmMs = 0.8 * confirmMs + 0.2 * Ms(std::chrono::steady_clock::now() - sent);
      }
      opMs = 0.8 * opMs + 0.2 * Ms(std::chrono::steady_clock::now() - start) / static_cast<double>(plan.size());
      ASSERT_NE(station.lastWait().find("Press ENTER to"), std::string::npos) << station.Transcript();
      station.Send(keys[last]);
      ::usleep(static_cast<useconds_t>(planner.Roll(0, static_cast<std::size_t>(1500 * confirmMs))));
    } else {
      // All keys at once, the kill at any moment of their run.
      for (const std::string& k : keys) station.Send(k);
      ::usleep(static_cast<useconds_t>(planner.Roll(0, static_cast<std::size_t>(1000 * opMs * static_cast<double>(plan.size())))));
    }
    station.Kill();
    ++fig.kills;
    ASSERT_EQ(ReadBytes(errors), "") << "the station wrote to standard error";

    // Key k was dealt with completely once the wait after it was written.
    const std::size_t waits = static_cast<std::size_t>(station.waits());
    std::optional<std::size_t> uncertain;
    std::map<std::string, std::string> expected = model;
    bool countChanged = false;   // a count-changing confirm whose call returned
    bool lastUncertain = false;  // ... the last such confirm was interrupted
    for (std::size_t i = 0; i < plan.size(); ++i) {
      const Planned& p = plan[i];
      if (waits > p.confirmAt + 1) {
        Apply(expected, p);
        ++fig.completed[static_cast<int>(p.kind)];
        if (Delta(p.kind) != 0) countChanged = true, lastUncertain = false;
      } else if (waits == p.confirmAt + 1) {
        uncertain = i;
        if (Delta(p.kind) != 0) lastUncertain = true;
      } else {
        ++fig.neverConfirmed;
      }
    }

    const FileState state = InspectAddressFile(files.addressFile);
    ASSERT_EQ(state.problem, "");
    std::map<std::string, std::string> actual = state.records;
    bool applied = false;
    if (uncertain) {
      const Planned& p = plan[*uncertain];
      ++fig.interrupted;
      const auto it = actual.find(p.key);
      const std::string now = it == actual.end() ? "" : it->second;
      const std::string after = p.kind == Kind::Delete ? "" : p.script.expected;
      ASSERT_TRUE(now == p.before || now == after) << "interrupted change left " << p.key << " as [" << now << "]";
      applied = now == after && now != p.before;
      fig.interruptedApplied += applied;
      // Either way is right; the file from here on is what it holds.
      if (now.empty())
        expected.erase(p.key);
      else
        expected[p.key] = now;
    }
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [key, record] : expected) {
      const auto it = actual.find(key);
      ASSERT_TRUE(it != actual.end()) << "lost: [" << record << "]";
      ASSERT_EQ(it->second, record);
    }
    model = std::move(actual);

    // The control record: written, whole, before the insert or the delete
    // that changes the count, so a kill between the two leaves it one ahead.
    const std::string control = ReadBytes(files.controlFile);
    ASSERT_EQ(ControlDamage(controlAtStart, control), "");
    const std::optional<int> count = ControlCount(control);
    ASSERT_TRUE(count.has_value());
    const int onFile = static_cast<int>(model.size());
    if (lastUncertain && !applied) {
      const int ahead = onFile + Delta(plan[*uncertain].kind);
      const int unchanged = countChanged ? onFile : lastControl;
      EXPECT_TRUE(*count == ahead || *count == unchanged) << *count << " for " << onFile << " on file";
      fig.controlAhead += *count == ahead && ahead != unchanged;
    } else if (countChanged || lastUncertain) {
      EXPECT_EQ(*count, onFile);
    } else {
      EXPECT_EQ(*count, lastControl);
    }
    lastControl = *count;
  }

  const std::string summary =
      "crash safety, seed " + std::to_string(seed) + ": " + std::to_string(fig.kills) + " kills survived; " +
      std::to_string(fig.interrupted) + " between a confirming ENTER and the wait after it (" + std::to_string(fig.interruptedApplied) +
      " found done, " + std::to_string(fig.interrupted - fig.interruptedApplied) + " found not done); " +
      std::to_string(fig.completed[0] + fig.completed[1] + fig.completed[2]) + " completed changes on file (" +
      std::to_string(fig.completed[0]) + " adds, " + std::to_string(fig.completed[1]) + " modifies, " +
      std::to_string(fig.completed[2]) + " deletes); " + std::to_string(fig.neverConfirmed) +
      " changes not yet confirmed and not on file; control record one ahead of the file after " +
      std::to_string(fig.controlAhead) + " kills; nothing lost";
  std::printf("%s\n", summary.c_str());
  RecordProperty("summary", summary);
}

}  // namespace

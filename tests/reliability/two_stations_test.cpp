// Two stations, two processes of the program, on one address file and one
// control file. A station that confirms a change to a record the other one
// changed or deleted since it read it ends in "ST" with the operation's tag
// and status 80; an add of a number the other station added meanwhile ends
// with "NA3639" and 5. Nothing else is lost: every change that completed is on
// file unless the other station changed that record later.
//
// NA_STATIONS_STEPS sets the keys of the random run (4000 by default),
// NA_STATIONS_SEED its seed (1).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/suite/context_file.h"
#include "tests/reliability/station.h"
#include "tests/reliability/suite_files.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/program_fixture.h"

namespace {

using namespace reliability;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// The fields of a TRANSFER line.
struct Transfer {
  std::string program, location;
  int status = -1, addressCount = -1;
};

Transfer ParseTransfer(const std::string& line) {
  Transfer t;
  std::istringstream in(line);
  std::string word;
  in >> word >> t.program >> t.location >> t.status >> t.addressCount;
  return t;
}

NewAddress Address(const std::string& custNo, const std::string& name) {
  return {custNo, name, "1 MAIN ST", "SPRINGFIELD", "IL", "62701", "1"};
}

const std::string kName30A = "NAME TYPED BY STATION A 000001";
const std::string kName30B = "NAME TYPED BY STATION B 000002";

// Sends keys one at a time, each after the wait that takes it.
void PressAll(Station& s, const std::vector<std::string>& keys, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k) {
    const std::string wait = s.Press(keys[k]);
    ASSERT_EQ(wait.rfind("TRANSFER", 0), std::string::npos) << "at key " << k << "\n" << s.Transcript();
  }
}

// ---------------------------------------------------------------------------
// One conflict of each kind, step by step.

enum class Kind { Add, Modify, Delete };

struct ConflictCase {
  const char* name;
  Kind first;   // what station A has read and now confirms
  Kind second;  // what station B completes in between
  const char* tag;
  int status;
  bool server = false;  // the address file on the PostgreSQL test server
};

// The address file of a test: a file in the suite's folder, or a keyed file
// on the PostgreSQL test server.
std::string AddressName(bool server) { return server ? pgtest::FreshName("stations") : ""; }

void PrintTo(const ConflictCase& c, std::ostream* os) { *os << c.name; }

class Conflict : public ::testing::TestWithParam<ConflictCase> {};

TEST_P(Conflict, ReachesStatusWithTheTagAndPutsTheCountBack) {
  const ConflictCase& c = GetParam();
  const std::string acme = RecordOf(Address("42", "ACME FREIGHT"));
  SuiteFiles files({acme, RecordOf(Address("43", "BOLT")), RecordOf(Address("44", "CRANE"))}, AddressName(c.server));
  const std::string controlBefore = ReadBytes(files.controlFile);
  const std::string contextA = files.WriteContext("A.json");
  Station a(files.Command(contextA), files.ErrorFile("A"));
  Station b(files.Command(files.WriteContext("B.json")), files.ErrorFile("B"));
  ASSERT_NE(a.AwaitWait(), "");
  ASSERT_NE(b.AwaitWait(), "");

  // A goes as far as the question before the change.
  const Script scriptA = c.first == Kind::Add      ? AddScript(Address("777", "FIRST TO TYPE"))
                         : c.first == Kind::Modify ? ModifyScript("42", acme, kName30A)
                                                   : DeleteScript("42");
  PressAll(a, scriptA.keys, 0, scriptA.confirm);
  ASSERT_NE(a.lastWait().find("Press ENTER to"), std::string::npos) << a.Transcript();

  // B completes its change and goes back to the menu.
  const Script scriptB = c.second == Kind::Add      ? AddScript(Address("777", "FIRST TO CONFIRM"))
                         : c.second == Kind::Modify ? ModifyScript("42", acme, kName30B)
                                                    : DeleteScript("42");
  PressAll(b, scriptB.keys, 0, scriptB.keys.size());
  const int countB = 3 + (c.second == Kind::Add) - (c.second == Kind::Delete);
  EXPECT_EQ(ControlCount(ReadBytes(files.controlFile)), c.second == Kind::Modify ? 3 : countB);

  // A confirms: the change is refused, the count put back.
  const std::string result = a.Press("ENTER");
  const Transfer t = ParseTransfer(result);
  EXPECT_EQ(t.program, "ST") << a.Transcript();
  EXPECT_EQ(t.location, c.tag);
  EXPECT_EQ(t.status, c.status);
  EXPECT_EQ(t.addressCount, 3);
  EXPECT_EQ(a.Finish(), 0);
  std::string error;
  const auto handedOn = suite::ReadContextFile(contextA, error);
  ASSERT_TRUE(handedOn) << error;
  EXPECT_EQ(handedOn->ErrorLocation, c.tag);
  EXPECT_EQ(handedOn->FileStatus, c.status);
  EXPECT_EQ(handedOn->AddressCount, 3);
  const std::string control = ReadBytes(files.controlFile);
  EXPECT_EQ(ControlDamage(controlBefore, control), "");
  // A's count as A last wrote it: its own, put back after the refused change.
  EXPECT_EQ(ControlCount(control), c.first == Kind::Modify && c.second == Kind::Modify ? 3
                                   : c.first == Kind::Modify                           ? countB
                                                                                       : 3);

  // B's change stands; A's is nowhere.
  EXPECT_EQ(b.Press("ESC").rfind("TRANSFER MN", 0), 0u) << b.Transcript();
  EXPECT_EQ(b.Finish(), 0);
  const FileState state = InspectAddressFile(files.addressFile);
  ASSERT_EQ(state.problem, "");
  const std::string key = c.first == Kind::Add ? "   777" : "    42";
  const auto it = state.records.find(key);
  if (c.second == Kind::Delete) {
    EXPECT_TRUE(it == state.records.end());
  } else {
    ASSERT_TRUE(it != state.records.end());
    EXPECT_EQ(it->second, scriptB.expected);
  }
  EXPECT_EQ(state.records.size(), static_cast<std::size_t>(countB));
  EXPECT_EQ(ReadBytes(files.ErrorFile("A")) + ReadBytes(files.ErrorFile("B")), "");
}

std::vector<ConflictCase> ConflictCases(bool server) {
  std::vector<ConflictCase> cases = {
      {"ModifyAfterOtherModified", Kind::Modify, Kind::Modify, "NA3629", 80},
      {"ModifyAfterOtherDeleted", Kind::Modify, Kind::Delete, "NA3629", 80},
      {"DeleteAfterOtherModified", Kind::Delete, Kind::Modify, "NA3653", 80},
      {"DeleteAfterOtherDeleted", Kind::Delete, Kind::Delete, "NA3653", 80},
      {"AddOfANumberTheOtherAdded", Kind::Add, Kind::Add, "NA3639", 5}};
  for (ConflictCase& c : cases) c.server = server;
  return cases;
}

INSTANTIATE_TEST_SUITE_P(TwoStations, Conflict, ::testing::ValuesIn(ConflictCases(false)),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
INSTANTIATE_TEST_SUITE_P(TwoStationsOnServer, Conflict, ::testing::ValuesIn(ConflictCases(true)),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------
// Both stations at random on a small set of customers, so that they meet.

// The file as the stations' completed changes made it, with a stamp per
// customer that every completed change raises: a station whose read stamp is
// no longer the customer's must be refused.
struct Model {
  std::map<std::string, std::string> records;
  std::map<std::string, long> stamp;
};

struct Op {
  Kind kind;
  std::string key;
  Script script;
  std::size_t numberEnter = 0;  // the ENTER after the customer number
  std::size_t next = 0;         // the next key to send
  long readStamp = 0;
};

struct Expected {
  bool ok;
  std::string tag;
  int status;
};

Expected Outcome(const Op& op, const Model& m) {
  switch (op.kind) {
    case Kind::Add:
      if (m.records.count(op.key)) return {false, "NA3639", 5};
      return {true, "", 0};
    case Kind::Modify:
      if (m.stamp.at(op.key) != op.readStamp) return {false, "NA3629", 80};
      return {true, "", 0};
    case Kind::Delete:
      if (m.stamp.at(op.key) != op.readStamp) return {false, "NA3653", 80};
      return {true, "", 0};
  }
  return {false, "", -1};
}

void ApplyDone(Model& m, const Op& op) {
  if (op.kind == Kind::Delete)
    m.records.erase(op.key);
  else
    m.records[op.key] = op.script.expected;
  ++m.stamp[op.key];
}

struct Figures {
  int completed = 0, refused80 = 0, refused5 = 0, together = 0, togetherSameCustomer = 0, notFound = 0,
      alreadyOnFile = 0, restarts = 0;
};

class RandomStations {
 public:
  RandomStations(SuiteFiles& files, Model& model, std::mt19937& rng, Figures& fig)
      : files_(files), model_(model), rng_(rng), fig_(fig) {}

  struct Seat {
    std::string name;
    std::unique_ptr<Station> station;
    std::optional<Op> op;
    int count = 0;  // the station's AddressCount as it must stand
  };

  void Start(Seat& s) {
    s.station = std::make_unique<Station>(files_.Command(files_.WriteContext(s.name + ".json")),
                                          files_.ErrorFile(s.name));
    ASSERT_NE(s.station->AwaitWait(), "");
    s.count = static_cast<int>(model_.records.size());  // counted at start-up
  }

  std::size_t Roll(std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_); }

  std::string Name() {
    std::string s(30, ' ');
    for (char& c : s) c = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[Roll(0, 35)];
    return s;
  }

  // A change to one of twelve customers, planned on the file as it stands;
  // half of the time the customer the other station is working on.
  Op Plan(const Seat& other) {
    std::string typed = std::to_string(Roll(1, 12));
    if (other.op && Roll(0, 1) == 0) typed = other.op->key.substr(other.op->key.find_first_not_of(' '));
    Op op;
    op.key = RightJustified(typed);
    const auto it = model_.records.find(op.key);
    if (it == model_.records.end() || Roll(0, 5) == 0) {
      op.kind = Kind::Add;
      op.script = AddScript({typed, Name(), "2 STATION ROAD", "PEORIA", "IL", "62702", "0"});
    } else if (Roll(0, 2) != 0) {
      op.kind = Kind::Modify;
      op.script = ModifyScript(typed, it->second, Name());
    } else {
      op.kind = Kind::Delete;
      op.script = DeleteScript(typed);
    }
    op.numberEnter = 1 + typed.size();
    return op;
  }

  // One key of the seat's change, and what it shows.
  void Step(Seat& s, const Seat& other) {
    if (!s.op) s.op = Plan(other);
    Op& op = *s.op;
    Station& st = *s.station;
    if (op.next == op.script.confirm) return Confirm(s);
    const std::string wait = st.Press(op.script.keys[op.next++]);
    ASSERT_EQ(wait.rfind("TRANSFER", 0), std::string::npos) << s.name << "\n" << st.Transcript();
    if (op.next == op.script.keys.size()) {
      s.op.reset();  // back at the menu
      return;
    }
    if (op.next != op.numberEnter + 1) return;
    // The number is entered: the station has looked it up.
    const bool onFile = model_.records.count(op.key) > 0;
    const bool refused = wait.find("on file") != std::string::npos;
    if (op.kind == Kind::Add) {
      ASSERT_EQ(refused, onFile) << s.name << " add of " << op.key << "\n" << st.Transcript();
    } else {
      ASSERT_EQ(refused, !onFile) << s.name << " change of " << op.key << "\n" << st.Transcript();
    }
    if (refused) {
      ++(op.kind == Kind::Add ? fig_.alreadyOnFile : fig_.notFound);
      ASSERT_EQ(st.Press("F1").rfind("TRANSFER", 0), std::string::npos);
      ASSERT_EQ(st.Press("ESC").rfind("TRANSFER", 0), std::string::npos);
      s.op.reset();
      return;
    }
    op.readStamp = model_.stamp[op.key];
  }

  // The answer of one confirm, against what the model expects.
  void Judge(Seat& s, const std::string& answer, const Expected& e) {
    const Op& op = *s.op;
    const int delta = op.kind == Kind::Add ? 1 : op.kind == Kind::Delete ? -1 : 0;
    if (e.ok) {
      ASSERT_EQ(answer.rfind("TRANSFER", 0), std::string::npos) << s.name << "\n" << s.station->Transcript();
      ++fig_.completed;
      s.count += delta;
      s.op->next = op.script.confirm + 1;
      return;
    }
    const Transfer t = ParseTransfer(answer);
    ASSERT_EQ(t.program, "ST") << s.name << " expected " << e.tag << "\n" << s.station->Transcript();
    EXPECT_EQ(t.location, e.tag);
    EXPECT_EQ(t.status, e.status);
    EXPECT_EQ(t.addressCount, s.count) << "the count is put back";
    ++(e.status == 5 ? fig_.refused5 : fig_.refused80);
    EXPECT_EQ(s.station->Finish(), 0);
    if (delta != 0) {
      EXPECT_EQ(ControlCount(ReadBytes(files_.controlFile)), s.count) << "the control record is put back";
    }
    s.op.reset();
    ++fig_.restarts;
    Start(s);
  }

  void Confirm(Seat& s) {
    const Expected e = Outcome(*s.op, model_);
    const std::string answer = s.station->Press("ENTER");
    if (e.ok) ApplyDone(model_, *s.op);
    Judge(s, answer, e);
    if (e.ok && s.op->kind != Kind::Modify) {
      EXPECT_EQ(ControlCount(ReadBytes(files_.controlFile)), s.count);
    }
  }

  // Both stations confirm at the same moment; the file then holds the changes
  // in one order or the other, and the answers say which.
  void ConfirmTogether(Seat& a, Seat& b) {
    ++fig_.together;
    fig_.togetherSameCustomer += a.op->key == b.op->key;
    a.station->Send("ENTER");
    b.station->Send("ENTER");
    const std::string answerA = a.station->AwaitWait();
    const std::string answerB = b.station->AwaitWait();
    const bool refusedA = answerA.rfind("TRANSFER", 0) == 0, refusedB = answerB.rfind("TRANSFER", 0) == 0;
    for (int order = 0; order < 2; ++order) {
      Seat& first = order == 0 ? a : b;
      Seat& second = order == 0 ? b : a;
      Model m = model_;
      const Expected e1 = Outcome(*first.op, m);
      if (e1.ok) ApplyDone(m, *first.op);
      const Expected e2 = Outcome(*second.op, m);
      if (e2.ok) ApplyDone(m, *second.op);
      const Expected ea = order == 0 ? e1 : e2, eb = order == 0 ? e2 : e1;
      if (ea.ok == !refusedA && eb.ok == !refusedB) {
        model_ = m;
        Judge(a, answerA, ea);
        Judge(b, answerB, eb);
        return;
      }
    }
    FAIL() << "no order of the two changes gives these answers:\n"
           << a.name << ": " << answerA << "\n" << b.name << ": " << answerB;
  }

  static bool AtConfirm(const Seat& s) { return s.op && s.op->next == s.op->script.confirm; }

  void Run(int steps) {
    Seat seats[2] = {{"A", nullptr, std::nullopt, 0}, {"B", nullptr, std::nullopt, 0}};
    for (Seat& s : seats) {
      Start(s);
      if (testing::Test::HasFatalFailure()) return;
    }
    for (int i = 0; i < steps && !testing::Test::HasFatalFailure(); ++i) {
      const bool atConfirm[2] = {AtConfirm(seats[0]), AtConfirm(seats[1])};
      if (atConfirm[0] && atConfirm[1] && Roll(0, 1) == 0) {
        ConfirmTogether(seats[0], seats[1]);
        continue;
      }
      // A station at its question mostly waits while the other goes on, so
      // that the other meets its customer in between, or reaches its own.
      std::size_t s = Roll(0, 1);
      if (atConfirm[s] && !atConfirm[1 - s] && Roll(0, 3) != 0) s = 1 - s;
      Step(seats[s], seats[1 - s]);
    }
    // Each station finishes its change, then leaves from the menu.
    for (std::size_t i = 0; i < 2; ++i) {
      Seat& s = seats[i];
      while (s.op && !testing::Test::HasFatalFailure()) Step(s, seats[1 - i]);
      if (testing::Test::HasFatalFailure()) return;
      EXPECT_EQ(s.station->Press("ESC").rfind("TRANSFER MN", 0), 0u) << s.station->Transcript();
      EXPECT_EQ(s.station->Finish(), 0);
      EXPECT_EQ(ReadBytes(files_.ErrorFile(s.name)), "");
    }
  }

 private:
  SuiteFiles& files_;
  Model& model_;
  std::mt19937& rng_;
  Figures& fig_;
};

class RandomRun : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(TwoStations, RandomRun, ::testing::Values(false, true),
                         [](const auto& testInfo) { return std::string(testInfo.param ? "OnServer" : "OnFile"); });

TEST_P(RandomRun, RandomChangesOnSharedCustomersLoseNothing) {
  const int steps = EnvInt("NA_STATIONS_STEPS", 4000);
  const int seed = EnvInt("NA_STATIONS_SEED", 1);
  std::mt19937 rng(static_cast<std::uint32_t>(seed));
  Model model;
  std::vector<std::string> initial;
  for (const char* n : {"1", "3", "5", "7", "9", "11"}) {
    initial.push_back(RecordOf(Address(n, std::string("CUSTOMER ") + n)));
    model.records[RightJustified(n)] = initial.back();
  }
  for (int n = 1; n <= 12; ++n) model.stamp[RightJustified(std::to_string(n))] = 0;
  SuiteFiles files(initial, AddressName(GetParam()));
  const std::string controlBefore = ReadBytes(files.controlFile);

  Figures fig;
  RandomStations(files, model, rng, fig).Run(steps);
  if (HasFatalFailure()) return;

  const FileState state = InspectAddressFile(files.addressFile);
  ASSERT_EQ(state.problem, "");
  EXPECT_EQ(state.records, model.records);
  EXPECT_EQ(ControlDamage(controlBefore, ReadBytes(files.controlFile)), "");

  const std::string summary =
      std::string(GetParam() ? "on the server, " : "on a file, ") + "two stations, seed " + std::to_string(seed) + ", " + std::to_string(steps) + " steps: " +
      std::to_string(fig.completed) + " changes completed, " + std::to_string(fig.refused80) +
      " conflicts with status 80, " + std::to_string(fig.refused5) + " with status 5; " +
      std::to_string(fig.together) + " confirms at the same moment (" + std::to_string(fig.togetherSameCustomer) +
      " on the same customer); " + std::to_string(fig.notFound) + " numbers gone before a modify or delete, " +
      std::to_string(fig.alreadyOnFile) + " already on file before an add; nothing lost";
  std::printf("%s\n", summary.c_str());
  RecordProperty("summary", summary);
}

}  // namespace

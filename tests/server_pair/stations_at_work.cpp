/*
 * Drives several stations of the program against one keyed file, each from its own thread, then
 * audits the file's change history against what they did. The constructor makes the file with one
 * record per station. Start brings up every process and only then starts the threads that run
 * Work. Work logs each confirmed or cut-off change into its station's StationLog under mutex_,
 * which ConfirmedSince, Working, WaitingOver and Logs read from the test's thread. Stop or the
 * destructor ends the loops through stop_ and releaseHeld_, and AuditChanges matches the logged
 * changes to history rows by operation, customer number and stored name.
 */
#include "tests/server_pair/stations_at_work.h"

#include <signal.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>

#include "platform/posix/monotonic_clock.h"

namespace pairtest {
namespace {

using namespace reliability;

constexpr int kKeyPauseMs = 60;  // an operator's pace, roughly
// Longer than any call may take (a call that waits through a failover
// included), so that only a program that hangs fails here.
constexpr int kAnswerMs = 180000;

// Every record made here has the same address and differs only in customer number and name, so the
// name is what tells one change from another.
NewAddress Address(const std::string& custNo, const std::string& name) {
  return {custNo, name, "1 MAIN ST", "SPRINGFIELD", "IL", "62701", "1"};
}

std::string Name30(int station, int n) {
  // Thirty characters, the last not blank: typed whole over the stored name.
  std::string name = "STATION " + std::to_string(station) + " CHANGE " + std::to_string(n);
  // resize pads with blanks, or cuts, to 29, so with the X the name is exactly 30: station 2's
  // change 5, "STATION 2 CHANGE 5" (18 characters), gets 11 blanks and then X.
  name.resize(29, ' ');
  return name + "X";
}

// Strips blanks, carriage returns and line feeds from the end but only blanks from the front; a
// string of blanks becomes empty.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  std::size_t from = 0;
  while (from < s.size() && s[from] == ' ') ++from;
  return s.substr(from);
}

// A quote toggles quoting, a doubled quote inside quotes adds one quote, and a comma outside
// quotes ends a field; each field is trimmed. For example A,"B ""C""", gives A, then B "C", then
// an empty field, since the field after the last comma is always pushed.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      field += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.push_back(Trimmed(field));
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(Trimmed(field));
  return fields;
}

// What identifies a change in the history: its operation, the customer
// number and the name it stored (every change's name is its own).
std::string ChangeKey(const Change& c) {
  // No expected record means a delete; otherwise add picks insert over update. The name is the 30
  // characters after the 6-character customer number in the expected record, trimmed, and is empty
  // for a delete, matching the keys AuditChanges builds from the history.
  const std::string op = c.expected.empty() ? "delete" : c.add ? "insert" : "update";
  return op + "|" + Trimmed(c.custNo) + "|" + (c.expected.empty() ? "" : Trimmed(c.expected.substr(6, 30)));
}

}  // namespace

// Station i (counted from 1) gets customer number i and the name STATION RECORD i, which
// AuditChanges skips in the history, so this first load is not taken for a station's change.
StationsAtWork::StationsAtWork(const std::string& name, int count, int held)
    : name_(name), count_(count), held_(held), logs_(static_cast<std::size_t>(count)) {
  std::vector<std::string> records;
  for (int i = 1; i <= count; ++i)
    records.push_back(RecordOf(Address(std::to_string(i), "STATION RECORD " + std::to_string(i))));
  files_ = std::make_unique<SuiteFiles>(records, name);
}

// Stop clears threads_, so the processes are killed only when Stop was not reached; both flags are
// set first so that the loops and any held station stop once their waits end.
StationsAtWork::~StationsAtWork() {
  stop_ = releaseHeld_ = true;
  for (auto& s : stations_)
    if (s->pid() > 0 && !threads_.empty()) ::kill(s->pid(), SIGKILL);
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

// Every station must reach its first wait before any thread starts; the first that does not puts
// its transcript in why, and then no thread is started.
bool StationsAtWork::Start(std::string& why) {
  for (int i = 0; i < count_; ++i) {
    const std::string id = "S" + std::to_string(i);
    stations_.push_back(std::make_unique<Station>(files_->Command(files_->WriteContext(id + ".json")), files_->ErrorFile(id)));
    if (stations_.back()->AwaitWait().empty()) {
      why = stations_.back()->Transcript();
      return false;
    }
  }
  for (int i = 0; i < count_; ++i) threads_.emplace_back([this, i] { Work(i); });
  return true;
}

void StationsAtWork::Work(int i) {
  Station& s = *stations_[static_cast<std::size_t>(i)];
  // Every write to this station's log goes through here under mutex_, the lock the readers take
  // too.
  const auto log = [&](const std::function<void(StationLog&)>& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(logs_[static_cast<std::size_t>(i)]);
  };
  const bool held = i < held_;
  const std::string own = std::to_string(i + 1);
  std::string current = RecordOf(Address(own, "STATION RECORD " + own));
  try {
    // A held station runs one pass, its delete; the others go on until stop_, with even n adding a
    // new record and odd n changing the station's own.
    for (int n = 0; held ? n < 1 : !stop_; ++n) {
      const bool add = !held && n % 2 == 0;
      // Added records are numbered from the station: index 2 at n = 4 adds 3004.
      const std::string custNo = add ? std::to_string((i + 1) * 1000 + n) : own;
      // A held station deletes its record: the delete waits for the
      // record's lock and for nothing another station needs.
      const Script script = held ? DeleteScript(own)
                            : add ? AddScript(Address(custNo, "ADDED BY " + own + " NO " + std::to_string(n)))
                                  : ModifyScript(own, current, Name30(i, n));
      // Keys go out 60 ms plus 13 ms per station index apart, so station 3 waits 99 ms before each
      // key.
      for (std::size_t k = 0; k < script.keys.size(); ++k) {
        // Each station at its own pace, so that their confirms do not fall
        // together.
        std::this_thread::sleep_for(std::chrono::milliseconds(kKeyPauseMs + 13 * i));
        const bool confirm = k == script.confirm;
        // The held station counts itself in heldAtConfirm_ before it blocks, so HeldAtConfirm
        // shows it has reached its confirm key without sending it.
        if (confirm && held) {
          ++heldAtConfirm_;
          while (!releaseHeld_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A Change is built for every key but logged only at the confirm key, or when the answer
        // ends the station; sentMs is this key's send time.
        Change c{RightJustified(custNo), script.expected, add, posix::MonotonicMs(), 0, false};
        // keySentMs is set before the key goes out and cleared after its answer, which is how
        // WaitingOver measures a station's wait.
        log([&](StationLog& l) { l.keySentMs = c.sentMs; });
        s.Send(script.keys[k]);
        const std::string answer = s.AwaitWait(kAnswerMs);
        const long long answeredMs = posix::MonotonicMs();
        log([&](StationLog& l) {
          l.keySentMs = 0;
          // Only keys answered after more than 1000 ms are kept as waits.
          if (answeredMs - c.sentMs > 1000) l.waits.push_back({c.sentMs, answeredMs});
        });
        // An answer starting with TRANSFER, or none because the program ended, ends this station;
        // if it came at the confirm, the change is logged unconfirmed, and the audit then requires
        // it to have no history entry.
        if (answer.rfind("TRANSFER", 0) == 0 || answer.empty()) {
          log([&](StationLog& l) {
            l.transfer = answer.empty() ? "(the program ended)" : answer;
            l.atConfirm = confirm;
            l.transferMs = answeredMs;
            if (confirm) {
              c.answeredMs = answeredMs;
              l.changes.push_back(c);
            }
          });
          return;
        }
        if (confirm) {
          c.answeredMs = answeredMs;
          c.confirmed = true;
          log([&](StationLog& l) { l.changes.push_back(c); });
          // Only a confirmed update replaces current, so the next ModifyScript starts from the
          // record as stored; an add leaves the station's own record alone.
          if (!add) current = script.expected;
        }
      }
    }
  } catch (const std::exception& e) {
    // An exception ends only this thread; its message becomes failure, which keeps the station out
    // of ConfirmedSince and WaitingOver.
    log([&](StationLog& l) { l.failure = e.what(); });
  }
}

// For each non-held station neither transferred nor failed, counts the confirmed changes sent
// strictly after fromMs and returns the least; with no such station it returns 1 << 30, so an
// await on it succeeds at once.
int StationsAtWork::ConfirmedSince(long long fromMs) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int least = 1 << 30;
  for (int i = held_; i < count_; ++i) {
    const StationLog& l = logs_[static_cast<std::size_t>(i)];
    if (!l.transfer.empty() || !l.failure.empty()) continue;
    int n = 0;
    for (const Change& c : l.changes) n += c.confirmed && c.sentMs > fromMs;
    least = std::min(least, n);
  }
  return least;
}

bool StationsAtWork::AwaitConfirmedSince(long long fromMs, int n) const {
  // Polls every 100 ms for up to 240000 ms, four minutes.
  const long long end = posix::MonotonicMs() + 240000;
  while (ConfirmedSince(fromMs) < n) {
    if (posix::MonotonicMs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

int StationsAtWork::Working() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  // A station counts as working while it has no transfer line; a failure alone does not remove it
  // from this count.
  for (int i = held_; i < count_; ++i) n += logs_[static_cast<std::size_t>(i)].transfer.empty();
  return n;
}

int StationsAtWork::WaitingOver(long long ms) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const long long now = posix::MonotonicMs();
  int n = 0;
  for (int i = held_; i < count_; ++i) {
    const StationLog& l = logs_[static_cast<std::size_t>(i)];
    // Only a running station with a key out, keySentMs nonzero, for more than ms is counted.
    n += l.transfer.empty() && l.failure.empty() && l.keySentMs > 0 && now - l.keySentMs > ms;
  }
  return n;
}

void StationsAtWork::Stop() {
  // releaseHeld_ is set too so that held stations leave their wait and the joins return; threads_
  // is cleared so the destructor does not kill the finished programs.
  stop_ = releaseHeld_ = true;
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  for (auto& s : stations_) s->Finish();
}

std::vector<StationLog> StationsAtWork::Logs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logs_;
}

std::string StationsAtWork::ErrorOutput(int station) const {
  return ReadBytes(files_->ErrorFile("S" + std::to_string(station)));
}

std::string StationsAtWork::Transcript(int station) const {
  return stations_[static_cast<std::size_t>(station)]->Transcript();
}

// If the header lacks Operation, CustNo or Name after, the audit holds only that one problem.
Audit AuditChanges(const std::vector<StationLog>& logs, const std::string& historyCsv) {
  Audit audit;
  std::istringstream lines(historyCsv);
  std::string line;
  std::getline(lines, line);
  const std::vector<std::string> header = CsvFields(line);
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
  for (const char* needed : {"Operation", "CustNo", "Name after"})
    if (!column.count(needed)) {
      audit.problems.push_back(std::string("the history has no column ") + needed + ": " + line);
      return audit;
    }
  // The history's entries by change; the file's first records are not the
  // stations' changes.
  std::map<std::string, int> entries;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = CsvFields(line);
    // Rows with fewer fields than the header are skipped.
    if (f.size() < header.size()) continue;
    const std::string op = f[column["Operation"]], name = f[column["Name after"]];
    if (op == "insert" && name.rfind("STATION RECORD ", 0) == 0) continue;
    // The key is built as ChangeKey builds it, with no name for a delete, and entries counts the
    // rows for each key.
    ++entries[op + "|" + f[column["CustNo"]] + "|" + (op == "delete" ? "" : name)];
  }
  for (std::size_t i = 0; i < logs.size(); ++i) {
    for (const Change& c : logs[i].changes) {
      const std::string key = ChangeKey(c);
      const auto entry = entries.find(key);
      const int n = entry == entries.end() ? 0 : entry->second;
      // A found entry is erased, so a second logged change with the same key sees 0, and whatever
      // is left at the end is history that no logged change accounts for.
      if (entry != entries.end()) entries.erase(entry);
      if (c.confirmed) {
        ++audit.confirmed;
        // A confirmed change must have exactly one entry; 0 and 2 are both reported.
        if (n == 1) ++audit.found;
        else
          audit.problems.push_back("station " + std::to_string(i) + ": confirmed change " + key + " has " +
                                   std::to_string(n) + " history entries");
        continue;
      }
      // Not confirmed (a station stopped while its change was on its way):
      // it must not have been made.
      if (n == 0) continue;
      audit.problems.push_back("station " + std::to_string(i) + ": unconfirmed change " + key + " has " +
                               std::to_string(n) + " history entries");
    }
  }
  for (const auto& [key, n] : entries)
    audit.problems.push_back("a change no station made: " + key + " (" + std::to_string(n) + " entries)");
  return audit;
}

}  // namespace pairtest

// stations_bench: N stations of the real program, each NA in a pseudo-terminal
// of 80 x 25 of its own as an operator's terminal runs it, all on one address
// file, driven by keys written to the terminal.
//
// Each station repeats, at random: 8 in 10 times a Modify (the activity
// entered, a customer number typed and read, 8 letters typed over the name,
// ESC, the confirm, ESC back to the menu); 1 in 10 an Inquiry (a number typed,
// four steps, back to the menu); 1 in 10 the lookup window (F10, three PgDn,
// ESC, back to the menu). At an operator's pace a typed character follows the
// last answer after 100-200 ms and any other key after 0.5-1.5 s; in bursts
// the next key goes as soon as the last is answered.
//
// A key is answered when the program has read it, has gone back to waiting
// for the next one (blocked reading its terminal, seen in /proc) and all it
// wrote has been read here; its time runs from the write of the key to the
// last output it brought. A program that hands over to ST is a trip to ST:
// its status is read from the station's context, and the station starts
// again.
//
//   stations_bench [options]
//     --na PATH            the program (required)
//     --contexts PREFIX    station k uses the context PREFIXk.json (required)
//     --stations N         (1)
//     --seconds S          the measured window (10)
//     --burst              no think time
//     --server-pid PID     the server's postmaster: its CPU and its children's
//     --records R          customer numbers 1..R are on file (20000)
//     --server-cpu PID     instead: print the CPU ms the server has used so
//                          far (for an anchor run beside this program)
//     --slow-link FILE     instead: one station, a fixed walk of keys, each
//                          after 0.4 s, with the round trips a proxy counts in
//                          FILE (delay_proxy); prints one line per key
//
// Prints, one a line: "key KIND COUNT P50 P99 MAX" (ms), "changes N",
// "seconds S", "trip STATUS COUNT", "na_cpu_ms X", "server_cpu_ms Y"; with
// --slow-link, "step NAME MS TRIPS" for every measured key.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Kind { kEnterActivity, kRead, kConfirm, kF10, kPgDn, kLeaveWindow, kInquiryStep, kOther, kKinds };
constexpr std::array<const char*, kKinds> kKindNames = {"enter", "read", "confirm", "F10", "PgDn", "leave_window",
                                                        "inquiry_step", "other"};

const char* const kEsc = "\x1b";
const char* const kEnter = "\r";
const char* const kF10Bytes = "\x1b[21~";
const char* const kPgDnBytes = "\x1b[6~";
const char* const kPgUpBytes = "\x1b[5~";

struct Step {
  std::string bytes;
  Kind kind;
  bool typed;  // a character typed into a field: a short think time
  std::string name = "";  // for the slow link's report
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Nanoseconds the process has run on a processor (the scheduler's account).
long long CpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return ns;
}

// CPU of the children the process has reaped (its cutime and cstime), ns.
long long ReapedChildrenCpuNs(pid_t pid) {
  const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long ticks = 0;
  // After the name: state is field 3; cutime and cstime are 16 and 17.
  for (int n = 3; n <= 17 && fields >> field; ++n)
    if (n >= 16) ticks += std::atoll(field.c_str());
  return ticks * 1000000000LL / ::sysconf(_SC_CLK_TCK);
}

// The server's CPU so far: its postmaster's, every child's alive now, and
// that of the children it has reaped (a backend whose client has gone).
long long ServerCpuNs(pid_t postmaster) {
  if (postmaster <= 0) return 0;
  long long total = CpuNs(postmaster) + ReapedChildrenCpuNs(postmaster);
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == postmaster)
      total += CpuNs(pid);
  }
  ::closedir(proc);
  return total;
}

class Station {
 public:
  Station(int index, std::string na, std::string context, unsigned seed, int records)
      : index_(index), na_(std::move(na)), context_(std::move(context)), random_(seed), records_(records) {}
  ~Station() { Stop(); }

  void Start() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(master_);
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, 0);
      ::dup2(slave, 1);
      ::dup2(slave, 2);
      if (slave > 2) ::close(slave);
      ::setenv("SUITE_CONTEXT", context_.c_str(), 1);
      ::execl(na_.c_str(), na_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Kept open here to see how much of the keys the program has not read yet.
    slave_ = slave;
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    pending_ = true;
    measured_ = false;
    answering_ = false;
    sent_ = Clock::now();
    lastOutput_ = sent_;
    steps_.clear();
    next_ = 0;
  }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
  }

  // Reads what the program wrote; false at the end of its output.
  bool Drain() {
    char buffer[65536];
    bool any = false;
    for (;;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        any = true;
        screen_.append(buffer, static_cast<std::size_t>(n));
        if (screen_.size() > 8192) screen_.erase(0, screen_.size() - 4096);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (any) {
        lastOutput_ = Clock::now();
        answering_ = true;
      }
      return !(n == 0 || (n < 0 && errno != EAGAIN));
    }
  }

  // The program has read every key and waits for the next one, and all it
  // wrote has been read.
  bool Settled() const {
    // A key reaches the program's side of the terminal a moment after it is
    // written here, so a program still blocked in its read may not have seen
    // it yet: its answer must have begun. Every key the stations type draws
    // something; one that did not would count after half a second.
    if (!answering_ && Clock::now() - sent_ < std::chrono::milliseconds(500)) return false;
    int bytes = 0;
    if (::ioctl(master_, FIONREAD, &bytes) != 0 || bytes > 0) return false;
    if (::ioctl(slave_, FIONREAD, &bytes) != 0 || bytes > 0) return false;
    const std::string call = ReadBytes("/proc/" + std::to_string(pid_) + "/syscall");
    // read(0, ...) blocked: "0 0x0 ..."
    return call.rfind("0 0x0 ", 0) == 0;
  }

  std::string Program() const {
    std::string comm = ReadBytes("/proc/" + std::to_string(pid_) + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
  }

  // The file status the program left in its context before it handed over.
  std::string ContextStatus() const {
    const std::string text = ReadBytes(context_);
    const std::size_t at = text.find("\"FileStatus\"");
    if (at == std::string::npos) return "?";
    std::size_t p = text.find(':', at) + 1;
    while (p < text.size() && (text[p] == ' ' || text[p] == '"')) ++p;
    std::size_t end = p;
    while (end < text.size() && text[end] != ',' && text[end] != '"' && text[end] != '}' && text[end] != '\n') ++end;
    return text.substr(p, end - p);
  }

  // The keys of one more thing an operator does, from the menu back to it.
  void PlanCycle(bool windowOnly = false) {
    const int what = windowOnly ? 1 : static_cast<int>(random_() % 10);
    const std::string number = std::to_string(1 + random_() % static_cast<unsigned>(records_));
    customer_ = number;
    const auto type = [&](const std::string& text) {
      for (char c : text) steps_.push_back({std::string(1, c), kOther, true});
    };
    if (what == 0) {
      steps_.push_back({"3", kEnterActivity, false});
      type(number);
      for (int i = 0; i < 4; ++i) steps_.push_back({kEnter, kInquiryStep, false});
      steps_.push_back({kEsc, kOther, false});
      steps_.push_back({kEsc, kOther, false});
    } else if (what == 1) {
      steps_.push_back({"2", kEnterActivity, false});
      steps_.push_back({kF10Bytes, kF10, false});
      for (int i = 0; i < 3; ++i) steps_.push_back({kPgDnBytes, kPgDn, false});
      steps_.push_back({kEsc, kLeaveWindow, false});
      steps_.push_back({kEsc, kOther, false});
    } else {
      steps_.push_back({"2", kEnterActivity, false});
      type(number);
      steps_.push_back({kEnter, kRead, false});
      std::string name;
      for (int i = 0; i < 8; ++i) name += static_cast<char>('A' + random_() % 26);
      type(name);
      steps_.push_back({kEsc, kOther, false});
      steps_.push_back({kEnter, kConfirm, false});
      steps_.push_back({kEsc, kOther, false});
    }
  }

  void Plan(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
  }

  bool HasNext() const { return next_ < steps_.size(); }
  const Step& NextStep() const { return steps_[next_]; }

  void SendNext(bool measured) {
    const Step& step = steps_[next_++];
    sent_ = Clock::now();
    lastOutput_ = sent_;
    kind_ = step.kind;
    measured_ = measured;
    answering_ = false;
    pending_ = true;
    [[maybe_unused]] const ssize_t n = ::write(master_, step.bytes.data(), step.bytes.size());
  }

  // Think time before the next key.
  Clock::duration Think(bool burst) {
    if (burst || !HasNext()) return burst ? Clock::duration{} : std::chrono::milliseconds(500 + random_() % 1000);
    const bool typed = steps_[next_].typed;
    return std::chrono::milliseconds(typed ? 100 + random_() % 100 : 500 + random_() % 1000);
  }

  int master() const { return master_; }
  pid_t pid() const { return pid_; }
  bool pending() const { return pending_; }
  void Answered() { pending_ = false; }
  bool measured() const { return measured_; }
  bool answering() const { return answering_; }
  Kind kind() const { return kind_; }
  Clock::time_point sent() const { return sent_; }
  Clock::time_point lastOutput() const { return lastOutput_; }
  Clock::time_point due = {};
  int index() const { return index_; }
  const std::string& screenTail() const { return screen_; }
  const std::string& customer() const { return customer_; }

 private:
  int index_;
  std::string na_, context_;
  std::mt19937 random_;
  int records_;
  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  bool pending_ = false, measured_ = false, answering_ = false;
  Kind kind_ = kOther;
  Clock::time_point sent_, lastOutput_;
  std::string screen_;
  std::string customer_;  // of the cycle under way
};

struct Options {
  std::string na, contexts, slowLink;
  int stations = 1;
  double seconds = 10;
  bool burst = false;
  pid_t serverPid = 0;
  int records = 20000;
};

// Waits until every pending station's key is answered, at most `limit`.
// Calls `answered(station)` for each answer.
template <typename Answered>
void Pump(std::vector<std::unique_ptr<Station>>& stations, int timeoutMs, Answered answered) {
  std::vector<pollfd> fds;
  for (auto& s : stations) fds.push_back({s->master(), POLLIN, 0});
  ::poll(fds.data(), fds.size(), timeoutMs);
  for (std::size_t i = 0; i < stations.size(); ++i) {
    Station& s = *stations[i];
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) s.Drain();
    if (s.pending() && s.Settled()) {
      s.Drain();
      s.Answered();
      answered(s);
    }
  }
}

bool AnyPending(const std::vector<std::unique_ptr<Station>>& stations) {
  return std::any_of(stations.begin(), stations.end(), [](const auto& s) { return s->pending(); });
}

void Settle(std::vector<std::unique_ptr<Station>>& stations, double limitSeconds) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
  while (AnyPending(stations)) {
    if (Clock::now() > deadline) {
      for (auto& s : stations)
        if (s->pending())
          throw std::runtime_error("station " + std::to_string(s->index()) + " did not answer; its last output:\n" +
                                   s->screenTail().substr(s->screenTail().size() > 400 ? s->screenTail().size() - 400 : 0));
    }
    Pump(stations, 1, [](Station&) {});
  }
}

// Runs every station's keys to the end of its plan, at burst speed, unmeasured.
void RunPlans(std::vector<std::unique_ptr<Station>>& stations) {
  for (;;) {
    bool any = false;
    for (auto& s : stations)
      if (!s->pending() && s->HasNext()) {
        s->SendNext(false);
        any = true;
      }
    if (!any && !AnyPending(stations)) return;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (AnyPending(stations) && Clock::now() < deadline) Pump(stations, 1, [](Station&) {});
    if (AnyPending(stations)) Settle(stations, 0);
  }
}

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

int RunStations(const Options& o) {
  std::vector<std::unique_ptr<Station>> stations;
  for (int i = 0; i < o.stations; ++i) {
    stations.push_back(std::make_unique<Station>(i, o.na, o.contexts + std::to_string(i) + ".json",
                                                 1000u + static_cast<unsigned>(i), o.records));
    stations.back()->Start();
  }
  Settle(stations, 60);
  // Each station connects and reads once before the clock starts.
  for (auto& s : stations) s->PlanCycle(true);
  RunPlans(stations);

  std::array<std::vector<double>, kKinds> times;
  std::map<std::string, int> trips;
  long changes = 0;
  long silent = 0;  // keys that drew nothing
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  std::vector<pid_t> naPids;
  long long naCpu0 = 0;
  for (auto& s : stations) {
    naCpu0 += CpuNs(s->pid());
    s->due = start + (o.burst ? Clock::duration{} : std::chrono::milliseconds(std::rand() % 1500));
  }
  long long naCpuLost = 0;  // of stations that ended during the window
  const long long serverCpu0 = ServerCpuNs(o.serverPid);

  const auto answered = [&](Station& s) {
    const std::string program = s.Program();
    if (program != "NA") {
      trips[program == "ST" ? s.ContextStatus() : program]++;
      std::fprintf(stderr, "stations_bench: station %d went to %s (status %s) at customer %s\n", s.index(),
                   program.c_str(), s.ContextStatus().c_str(), s.customer().c_str());
      naCpuLost += CpuNs(s.pid());
      s.Stop();
      s.Start();
      return;
    }
    if (!s.answering()) ++silent;
    if (s.measured()) {
      times[s.kind()].push_back(Ms(s.lastOutput() - s.sent()));
      if (s.kind() == kConfirm) ++changes;
    }
    if (!s.HasNext()) s.PlanCycle();
    s.due = Clock::now() + s.Think(o.burst);
  };
  while (Clock::now() < end) {
    const auto now = Clock::now();
    auto wake = end;
    for (auto& s : stations) {
      if (s->pending()) continue;
      if (!s->HasNext()) s->PlanCycle();
      if (s->due <= now) {
        s->SendNext(true);
      } else {
        wake = std::min(wake, s->due);
      }
    }
    for (auto& s : stations)
      if (s->pending() && now - s->sent() > std::chrono::seconds(30))
        throw std::runtime_error("station " + std::to_string(s->index()) + " has not answered for 30 s");
    int timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count());
    if (AnyPending(stations)) timeoutMs = std::min(timeoutMs, 1);
    Pump(stations, std::max(0, timeoutMs), answered);
  }
  // Keys already sent still count; nothing new goes.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (AnyPending(stations) && Clock::now() < deadline) Pump(stations, 1, answered);
  const double seconds = Ms(Clock::now() - start) / 1000;
  long long naCpu1 = naCpuLost;
  for (auto& s : stations) naCpu1 += CpuNs(s->pid());
  const long long serverCpu1 = ServerCpuNs(o.serverPid);
  for (auto& s : stations) s->Stop();

  for (int k = 0; k < kOther; ++k) {
    auto& v = times[static_cast<std::size_t>(k)];
    std::printf("key %s %zu %.2f %.2f %.2f\n", kKindNames[static_cast<std::size_t>(k)], v.size(), Percentile(v, 0.5),
                Percentile(v, 0.99), v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
  }
  std::printf("changes %ld\nseconds %.2f\nsilent %ld\n", changes, seconds, silent);
  for (const auto& [status, count] : trips) std::printf("trip %s %d\n", status.c_str(), count);
  std::printf("na_cpu_ms %.1f\nserver_cpu_ms %.1f\n", static_cast<double>(naCpu1 - naCpu0) / 1e6,
              static_cast<double>(serverCpu1 - serverCpu0) / 1e6);
  return 0;
}

long long ReadTrips(const std::string& file) { return std::atoll(ReadBytes(file).c_str()); }

// One station over the slow link: a fixed walk, each key after a pause
// longer than rows read ahead are kept, so that each pays what an operator's
// key pays.
int RunSlowLink(const Options& o) {
  std::vector<std::unique_ptr<Station>> stations;
  stations.push_back(std::make_unique<Station>(0, o.na, o.contexts + "0.json", 7u, o.records));
  Station& s = *stations[0];
  s.Start();
  Settle(stations, 60);
  const auto type = [](std::vector<Step>& steps, const std::string& text) {
    for (char c : text) steps.push_back({std::string(1, c), kOther, true});
  };
  for (int round = 0; round < 5; ++round) {
    std::vector<Step> steps;
    const std::string number = std::to_string(100 + round * 37);
    steps.push_back({"2", kEnterActivity, false, "entering Modify"});
    steps.push_back({kF10Bytes, kF10, false, "F10"});
    steps.push_back({kPgDnBytes, kPgDn, false, "PgDn"});
    steps.push_back({kPgDnBytes, kPgDn, false, "PgDn"});
    steps.push_back({kPgUpBytes, kPgDn, false, "PgUp"});
    steps.push_back({kEsc, kLeaveWindow, false, "leaving the window"});
    type(steps, number);
    steps.push_back({kEnter, kRead, false, "Modify's read"});
    type(steps, "SLOWLINK");
    steps.push_back({kEsc, kOther, false});
    steps.push_back({kEnter, kConfirm, false, "confirm"});
    steps.push_back({kEsc, kOther, false, "leaving Modify"});
    steps.push_back({"3", kEnterActivity, false, "entering Inquiry"});
    type(steps, number);
    steps.push_back({kEnter, kInquiryStep, false, "Inquiry step"});
    steps.push_back({kEnter, kInquiryStep, false, "Inquiry step"});
    steps.push_back({kEnter, kInquiryStep, false, "Inquiry step"});
    steps.push_back({kEsc, kOther, false});
    steps.push_back({kEsc, kOther, false, "leaving Inquiry"});
    s.Plan(steps);
    while (s.HasNext()) {
      const std::string name = s.NextStep().name;
      ::usleep(name.empty() ? 20000 : 400000);
      const long long before = ReadTrips(o.slowLink);
      s.SendNext(true);
      Settle(stations, 30);
      if (s.Program() != "NA") throw std::runtime_error("the station left NA for " + s.Program());
      if (!name.empty())
        std::printf("step %s|%.2f|%lld\n", name.c_str(), Ms(s.lastOutput() - s.sent()), ReadTrips(o.slowLink) - before);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    try {
      if (a == "--na") o.na = value();
      else if (a == "--contexts") o.contexts = value();
      else if (a == "--stations") o.stations = std::stoi(value());
      else if (a == "--seconds") o.seconds = std::stod(value());
      else if (a == "--burst") o.burst = true;
      else if (a == "--server-pid") o.serverPid = std::stoi(value());
      else if (a == "--records") o.records = std::stoi(value());
      else if (a == "--slow-link") o.slowLink = value();
      else if (a == "--server-cpu") {
        std::printf("%.1f\n", static_cast<double>(ServerCpuNs(std::stoi(value()))) / 1e6);
        return 0;
      }
      else throw std::runtime_error("unknown option " + a);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "stations_bench: %s\n", e.what());
      return 2;
    }
  }
  if (o.na.empty() || o.contexts.empty() || o.stations < 1) {
    std::fputs("usage: stations_bench --na PATH --contexts PREFIX [--stations N] [--seconds S] [--burst] "
               "[--server-pid PID] [--records R] [--slow-link COUNT_FILE]\n",
               stderr);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  try {
    return o.slowLink.empty() ? RunStations(o) : RunSlowLink(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stations_bench: %s\n", e.what());
    return 1;
  }
}

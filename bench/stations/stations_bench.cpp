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
//     --warmup S           the stations at work, unmeasured, for S seconds
//                          before the window (0)
//     --server-pid PID     the server's postmaster: its CPU and its children's,
//                          and its sessions' memory at the window's end
//     --records R          customer numbers 1..R are on file (20000)
//     --keys-log FILE      every measured key, a line each: "SENT_MS KIND MS
//                          STATION" (SENT_MS from the window's start), to
//                          see when the slow ones came
//     --server-cpu PID     instead: print the CPU ms the server has used so
//                          far (for an anchor run beside this program)
//     --slow-link FILE     instead: one station, a fixed walk of keys, each
//                          after 0.4 s, with the round trips a proxy counts in
//                          FILE (delay_proxy); prints one line per key
//
// The stations start a wave at a time, each wave settled (at the menu, its
// lookup window opened once) before the next, as desks come in over a
// morning rather than all in the same millisecond. One thread drives them
// all: epoll tells which terminals wrote, and only the stations waiting for
// an answer are looked at in /proc.
//
// Prints, one a line: "key KIND COUNT P50 P99 MAX" (ms), "confirmed N"
// (every change, the warm-up's too), "changes N" (the window's), "seconds S",
// "silent N", "unanswered N" (keys still without an answer 30 s after the
// window), "trip STATUS COUNT", "na_cpu_ms X", "server_cpu_ms Y",
// "driver_cpu_ms Z" (this program's own), "na_memory_kb PSS_P50 PRIVATE_P50
// PRIVATE_MAX"; with --server-pid also "server_sessions N" (its client
// sessions at the window's end), "session_memory_kb PSS_P50 PRIVATE_P50
// PRIVATE_MAX PAGE_TABLES_P50" and "server_memory_mb PSS PRIVATE PAGE_TABLES"
// (all its processes); with --slow-link, "step NAME MS TRIPS" for every
// measured key.
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/stations/proc_account.h"
#include "bench/stations/station.h"
#include "tests/support/file_bytes.h"

namespace {

using namespace stations;

struct Options {
  std::string na, contexts, slowLink, keysLog;
  int stations = 1;
  double seconds = 10;
  double warmup = 0;
  bool burst = false;
  pid_t serverPid = 0;
  int records = 20000;
};

// Stations started at once, and settled, before the next wave starts.
constexpr int kWave = 50;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// Every station's terminal on one epoll descriptor, and the stations whose
// key has not been answered yet.
class Desk {
 public:
  using Answered = std::function<void(Station&)>;

  Desk() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ < 0) throw std::runtime_error("epoll_create1 failed");
  }
  ~Desk() {
    stations_.clear();
    ::close(epoll_);
  }

  Station& Add(const Options& o) {
    const int i = static_cast<int>(stations_.size());
    stations_.push_back(std::make_unique<Station>(i, o.na, o.contexts + std::to_string(i) + ".json",
                                                  1000u + static_cast<unsigned>(i), o.records));
    Start(*stations_.back());
    return *stations_.back();
  }

  // Starts the station's program (again, after it went to ST).
  void Start(Station& s) {
    s.Stop();
    s.Start();
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u32 = static_cast<std::uint32_t>(s.index());
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, s.master(), &event) != 0) throw std::runtime_error("epoll_ctl failed");
    pending_.push_back(s.index());
  }

  void Send(Station& s, bool measured) {
    s.SendNext(measured);
    pending_.push_back(s.index());
  }

  // Reads what the terminals wrote, waiting up to `timeoutMs` for any, and
  // calls `answered` for each station whose key is now answered.
  void Pump(int timeoutMs, const Answered& answered) {
    std::array<epoll_event, 512> events;
    const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeoutMs);
    for (int i = 0; i < n; ++i) stations_[events[static_cast<std::size_t>(i)].data.u32]->Drain();
    std::vector<int> waiting;
    waiting.swap(pending_);
    for (const int index : waiting) {
      Station& s = *stations_[static_cast<std::size_t>(index)];
      if (!s.Settled()) {
        pending_.push_back(index);
        continue;
      }
      s.Drain();
      s.Answered();
      if (answered) answered(s);
    }
  }

  bool AnyPending() const { return !pending_.empty(); }
  const std::vector<int>& pending() const { return pending_; }

  // Waits until every station's key is answered; throws after `limitSeconds`.
  void Settle(double limitSeconds) {
    const auto deadline = Clock::now() + Seconds(limitSeconds);
    while (AnyPending()) {
      if (Clock::now() > deadline) {
        const Station& s = *stations_[static_cast<std::size_t>(pending_.front())];
        const std::string& tail = s.screenTail();
        throw std::runtime_error("station " + std::to_string(s.index()) + " did not answer; its last output:\n" +
                                 tail.substr(tail.size() > 400 ? tail.size() - 400 : 0));
      }
      Pump(1, nullptr);
    }
  }

  // Runs every station's keys to the end of its plan, at burst speed, unmeasured.
  void RunPlans() {
    for (;;) {
      bool any = false;
      for (auto& s : stations_)
        if (!s->pending() && s->HasNext()) {
          Send(*s, false);
          any = true;
        }
      if (!any && !AnyPending()) return;
      Settle(30);
    }
  }

  std::vector<std::unique_ptr<Station>>& stations() { return stations_; }
  Station& operator[](int index) { return *stations_[static_cast<std::size_t>(index)]; }

 private:
  int epoll_;
  std::vector<std::unique_ptr<Station>> stations_;
  std::vector<int> pending_;
};

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

// Memory of the stations' programs and of the server, printed at the
// window's end while every station is still in.
void PrintMemory(Desk& desk, pid_t server) {
  std::vector<double> naPss, naPrivate;
  for (auto& s : desk.stations()) {
    const ProcessMemory m = MemoryOf(s->pid());
    naPss.push_back(static_cast<double>(m.pssKb));
    naPrivate.push_back(static_cast<double>(m.privateKb));
  }
  const double naMax = naPrivate.empty() ? 0.0 : *std::max_element(naPrivate.begin(), naPrivate.end());
  std::printf("na_memory_kb %.0f %.0f %.0f\n", Percentile(naPss, 0.5), Percentile(naPrivate, 0.5), naMax);
  if (server <= 0) return;
  // A client's session shows its peer, "127.0.0.1(40312)", in its command
  // line; the server's own processes and a standby's walsender are not one.
  std::vector<double> pss, own, tables;
  ProcessMemory all = MemoryOf(server);
  for (const Child& child : ChildrenOf(server)) {
    const ProcessMemory m = MemoryOf(child.pid);
    all.pssKb += m.pssKb;
    all.privateKb += m.privateKb;
    all.pageTablesKb += m.pageTablesKb;
    if (child.commandLine.find('(') == std::string::npos || child.commandLine.find("walsender") != std::string::npos)
      continue;
    pss.push_back(static_cast<double>(m.pssKb));
    own.push_back(static_cast<double>(m.privateKb));
    tables.push_back(static_cast<double>(m.pageTablesKb));
  }
  const double ownMax = own.empty() ? 0.0 : *std::max_element(own.begin(), own.end());
  std::printf("server_sessions %zu\n", own.size());
  std::printf("session_memory_kb %.0f %.0f %.0f %.0f\n", Percentile(pss, 0.5), Percentile(own, 0.5), ownMax,
              Percentile(tables, 0.5));
  std::printf("server_memory_mb %.1f %.1f %.1f\n", static_cast<double>(all.pssKb) / 1024,
              static_cast<double>(all.privateKb) / 1024, static_cast<double>(all.pageTablesKb) / 1024);
}

int RunStations(const Options& o) {
  Desk desk;
  for (int first = 0; first < o.stations; first += kWave) {
    for (int i = first; i < std::min(o.stations, first + kWave); ++i) desk.Add(o);
    desk.Settle(60);
    // Each station connects and reads once before the clock starts.
    for (int i = first; i < std::min(o.stations, first + kWave); ++i) desk[i].PlanCycle(true);
    desk.RunPlans();
  }

  std::array<std::vector<double>, kKinds> times;
  std::map<std::string, int> trips;
  long changes = 0;
  long silent = 0;  // keys that drew nothing
  // The stations begin their cycles over the first half of the warm-up (or
  // 1.5 s), so that each has made its first change, and they are out of
  // step as operators are, before the window starts.
  const auto begin = Clock::now();
  const auto start = begin + Seconds(o.warmup);
  const auto end = start + Seconds(o.seconds);
  const int spreadMs = std::max(1500, static_cast<int>(o.warmup * 500));
  // The stations in the order their next key is due.
  using Due = std::pair<Clock::time_point, int>;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
  for (auto& s : desk.stations())
    due.push({begin + (o.burst ? Clock::duration{} : std::chrono::milliseconds(std::rand() % spreadMs)), s->index()});
  const std::unique_ptr<FILE, int (*)(FILE*)> keysLog(o.keysLog.empty() ? nullptr : std::fopen(o.keysLog.c_str(), "w"),
                                                      [](FILE* f) { return f ? std::fclose(f) : 0; });
  // CPU from the window's start.
  bool windowOpen = false;
  long long naCpu0 = 0, serverCpu0 = 0, driverCpu0 = 0;
  long long naCpuLost = 0;  // of stations that ended during the window
  const auto openWindow = [&] {
    windowOpen = true;
    for (auto& s : desk.stations()) naCpu0 += CpuNs(s->pid());
    serverCpu0 = ServerCpuNs(o.serverPid);
    driverCpu0 = CpuNs(::getpid());
  };
  long confirmed = 0;  // changes, warm-up included

  const Desk::Answered answered = [&](Station& s) {
    const std::string program = s.Program();
    if (program != "NA") {
      trips[program == "ST" ? s.ContextStatus() : program]++;
      std::fprintf(stderr, "stations_bench: station %d went to %s (status %s) at customer %s\n", s.index(),
                   program.c_str(), s.ContextStatus().c_str(), s.customer().c_str());
      if (windowOpen) naCpuLost += CpuNs(s.pid());
      desk.Start(s);
      return;
    }
    if (!s.answering()) ++silent;
    if (s.kind() == kConfirm) ++confirmed;
    if (s.measured()) {
      times[s.kind()].push_back(Ms(s.lastOutput() - s.sent()));
      if (keysLog != nullptr)
        std::fprintf(keysLog.get(), "%.1f %s %.2f %d\n", Ms(s.sent() - start), kKindNames[s.kind()],
                     Ms(s.lastOutput() - s.sent()), s.index());
      if (s.kind() == kConfirm) ++changes;
    }
    if (!s.HasNext()) s.PlanCycle();
    due.push({Clock::now() + s.Think(o.burst), s.index()});
  };
  while (Clock::now() < end) {
    const auto now = Clock::now();
    if (!windowOpen && now >= start) openWindow();
    while (!due.empty() && due.top().first <= now) {
      Station& s = desk[due.top().second];
      due.pop();
      if (s.pending()) continue;
      if (!s.HasNext()) s.PlanCycle();
      desk.Send(s, windowOpen);
    }
    for (const int index : desk.pending())
      if (now - desk[index].sent() > std::chrono::seconds(30))
        throw std::runtime_error("station " + std::to_string(index) + " has not answered for 30 s");
    const auto wake = due.empty() ? end : std::min(end, due.top().first);
    int timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count());
    if (!windowOpen)
      timeoutMs = std::min(
          timeoutMs, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(start - Clock::now()).count()));
    if (desk.AnyPending()) timeoutMs = std::min(timeoutMs, 1);
    desk.Pump(std::max(0, timeoutMs), answered);
  }
  // Keys already sent still count; nothing new goes.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (desk.AnyPending() && Clock::now() < deadline) desk.Pump(1, answered);
  const double seconds = Ms(Clock::now() - start) / 1000;
  long long naCpu1 = naCpuLost;
  for (auto& s : desk.stations()) naCpu1 += CpuNs(s->pid());
  const long long serverCpu1 = ServerCpuNs(o.serverPid);

  for (int k = 0; k < kOther; ++k) {
    auto& v = times[static_cast<std::size_t>(k)];
    std::printf("key %s %zu %.2f %.2f %.2f\n", kKindNames[static_cast<std::size_t>(k)], v.size(), Percentile(v, 0.5),
                Percentile(v, 0.99), v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
  }
  std::printf("confirmed %ld\n", confirmed);
  std::printf("changes %ld\nseconds %.2f\nsilent %ld\nunanswered %zu\n", changes, seconds, silent,
              desk.pending().size());
  for (const auto& [status, count] : trips) std::printf("trip %s %d\n", status.c_str(), count);
  std::printf("na_cpu_ms %.1f\nserver_cpu_ms %.1f\n", static_cast<double>(naCpu1 - naCpu0) / 1e6,
              static_cast<double>(serverCpu1 - serverCpu0) / 1e6);
  std::printf("driver_cpu_ms %.1f\n", static_cast<double>(CpuNs(::getpid()) - driverCpu0) / 1e6);
  PrintMemory(desk, o.serverPid);
  return 0;
}

long long ReadTrips(const std::string& file) { return std::atoll(ReadBytes(file).c_str()); }

// One station over the slow link: a fixed walk, each key after a pause
// longer than rows read ahead are kept, so that each pays what an operator's
// key pays.
int RunSlowLink(const Options& o) {
  Desk desk;
  Station& s = desk.Add(o);
  desk.Settle(60);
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
      desk.Send(s, true);
      desk.Settle(30);
      if (s.Program() != "NA") throw std::runtime_error("the station left NA for " + s.Program());
      if (!name.empty())
        std::printf("step %s|%.2f|%lld\n", name.c_str(), Ms(s.lastOutput() - s.sent()), ReadTrips(o.slowLink) - before);
    }
  }
  return 0;
}

// The measuring side ahead of the stations and servers for a core (nice
// -10, where allowed): a key's answer is timed when it is read here, and on
// a loaded machine this program's own wait for a core would otherwise count
// as the program's. The stations' programs run at the usual priority (0).
void RaiseOwnPriority() { ::setpriority(PRIO_PROCESS, 0, -10); }

// Two descriptors a station (its terminal's two ends) and the /proc files
// read meanwhile: a thousand stations need more than the usual 1,024.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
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
      if (a == "--na")
        o.na = value();
      else if (a == "--contexts")
        o.contexts = value();
      else if (a == "--stations")
        o.stations = std::stoi(value());
      else if (a == "--seconds")
        o.seconds = std::stod(value());
      else if (a == "--burst")
        o.burst = true;
      else if (a == "--warmup")
        o.warmup = std::stod(value());
      else if (a == "--server-pid")
        o.serverPid = std::stoi(value());
      else if (a == "--records")
        o.records = std::stoi(value());
      else if (a == "--slow-link")
        o.slowLink = value();
      else if (a == "--keys-log")
        o.keysLog = value();
      else if (a == "--server-cpu") {
        std::printf("%.1f\n", static_cast<double>(ServerCpuNs(std::stoi(value()))) / 1e6);
        return 0;
      } else
        throw std::runtime_error("unknown option " + a);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "stations_bench: %s\n", e.what());
      return 2;
    }
  }
  if (o.na.empty() || o.contexts.empty() || o.stations < 1) {
    std::fputs(
        "usage: stations_bench --na PATH --contexts PREFIX [--stations N] [--seconds S] [--warmup S] [--burst] "
        "[--server-pid PID] [--records R] [--keys-log FILE] [--slow-link COUNT_FILE]\n",
        stderr);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit();
  RaiseOwnPriority();
  try {
    return o.slowLink.empty() ? RunStations(o) : RunSlowLink(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stations_bench: %s\n", e.what());
    return 1;
  }
}

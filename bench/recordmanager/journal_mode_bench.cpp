// Durable Insert, Update and Delete as bare SQLite statements, in each way
// the record manager could journal its changes: the write-ahead log alone (the
// earlier configuration, which leaves changes in the -wal file), the log with
// a checkpoint after every commit, and the three kinds of rollback journal,
// all with synchronous = FULL; and DELETE with EXTRA, which also syncs the
// folder after the journal's deletion (the commit of that mode). On a file of
// 100,000 addresses. The figures behind the record manager's choice (README,
// "The record manager's journal").
//
//   journal_mode_bench --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

#include "bench_files.h"
#include "direct_file.h"

namespace {

constexpr long kRecords = 100'000;

const rmbench::Journal kJournals[] = {
    {"wal", "WAL", "FULL", -1},
    {"wal+checkpoint-passive", "WAL", "FULL", SQLITE_CHECKPOINT_PASSIVE},
    {"wal+checkpoint-truncate", "WAL", "FULL", SQLITE_CHECKPOINT_TRUNCATE},
    {"delete", "DELETE", "FULL", -1},
    {"delete+extra", "DELETE", "EXTRA", -1},
    {"truncate", "TRUNCATE", "FULL", -1},
    {"persist", "PERSIST", "FULL", -1},
    {"record-manager", nullptr, "", -1},
};

// One working copy per configuration: a file in WAL mode and one with a
// rollback journal cannot share a file.
std::string OwnCopy(const rmbench::Journal& journal) {
  const std::string copy = rmbench::WorkingCopy(kRecords, 0);
  const std::string own = copy + "." + journal.name;
  if (std::rename(copy.c_str(), own.c_str()) != 0) throw std::runtime_error("cannot rename " + copy);
  return own;
}

struct Env {
  explicit Env(const rmbench::Journal& journal) : path(OwnCopy(journal)), direct(path, journal) {}
  ~Env() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
  }
  std::string path;
  rmbench::DirectFile direct;
  long serial = 0;
};

Env& EnvOf(const benchmark::State& state) {
  static std::map<long, std::unique_ptr<Env>> envs;
  auto& env = envs[state.range(0)];
  if (!env) env = std::make_unique<Env>(kJournals[state.range(0)]);
  return *env;
}

std::string NewRecord(Env& e, char prefix) {
  std::string r = rmbench::Record(0, 1, 0);
  r.replace(0, 6, prefix + rmbench::CustNo(++e.serial).substr(1));
  return r;
}

void Insert(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state) e.direct.Insert(NewRecord(e, 'X'));
}

void Update(benchmark::State& state) {
  Env& e = EnvOf(state);
  if (!e.direct.Seek(0, rm::Seek::kEqual, rmbench::CustNo(4711))) return state.SkipWithError("no record");
  std::string r = e.direct.Data();
  for (auto _ : state) {
    r[6] = static_cast<char>('A' + state.iterations() % 26);
    e.direct.Update(r);
  }
}

// The records to delete are inserted beforehand; finding each is not timed.
void Delete(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (benchmark::IterationCount i = 0; i < state.max_iterations; ++i) e.direct.Insert(NewRecord(e, 'W'));
  for (auto _ : state) {
    state.PauseTiming();
    const bool found = e.direct.Seek(0, rm::Seek::kGreaterOrEqual, "W00000") && e.direct.Data()[0] == 'W';
    state.ResumeTiming();
    if (!found) return state.SkipWithError("no record");
    e.direct.Delete();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (long j = 0; j < static_cast<long>(std::size(kJournals)); ++j) {
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> operations[] = {{"Insert", Insert}, {"Update", Update}, {"Delete", Delete}};
    for (const auto& [name, fn] : operations)
      benchmark::RegisterBenchmark((std::string(name) + "/" + kJournals[j].name).c_str(), fn)
          ->Arg(j)
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(200)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

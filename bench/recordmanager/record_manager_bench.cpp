// Every operation through the record manager call beside the same SQL
// statement called directly, on address files of 1,000, 100,000 and
// 1,000,000 records, and on one of 100,000 records with only 100 distinct
// abbreviated names (key 1).
//
//   recordmanager_bench --benchmark_enable_random_interleaving=true
//       all of it: some minutes, more the first time, while the files are
//       built and cached (in $NA_BENCH_DIR, else /tmp/na-rm-bench)
//   recordmanager_bench --benchmark_filter=records:1000000/
//       one size
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

#include "bench_files.h"
#include "direct_file.h"
#include "opened_file.h"
#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/engine.h"
#include "platform/recordmanager/record_manager.h"

namespace {

using namespace rm;

// A working copy of a cached file, removed when the benchmarks end.
struct WorkFile {
  std::string path;
  ~WorkFile() {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  }
};

// One file open through the record manager beside a direct connection; the
// working copy first, so that it goes last, once the file is closed.
struct Env : WorkFile, rmbench::OpenedFile {
  Env(long records, long distinct) : WorkFile{rmbench::WorkingCopy(records, distinct)}, direct(path) {
    Open(path, records);
  }

  rmbench::DirectFile direct;
  long serial = 0;  // for keys of new records
};

Env& Open(long records, long distinct) {
  static std::map<std::pair<long, long>, std::unique_ptr<Env>> envs;
  auto& env = envs[{records, distinct}];
  if (!env) env = std::make_unique<Env>(records, distinct);
  return *env;
}

Env& EnvOf(const benchmark::State& state) { return Open(state.range(0), state.range(1)); }

void Check(benchmark::State& state, bool ok) {
  if (!ok) state.SkipWithError("unexpected status");
}

// Point look-ups.
void GetEqualRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state) {
    e.key = e.Lookup(n++);
    if (e.handle.Call(kGetEqual, 0) != kOk) return Check(state, false);
  }
}
void GetEqualSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state)
    if (!e.direct.Seek(0, Seek::kEqual, e.Lookup(n++))) return Check(state, false);
}
void GetGreaterOrEqualRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state) {
    e.key = e.Lookup(n++);
    e.key[5] = '!';  // just below a customer number
    benchmark::DoNotOptimize(e.handle.Call(kGetGreaterOrEqual, 0));
  }
}
void GetGreaterOrEqualSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  std::string value;
  for (auto _ : state) {
    value = e.Lookup(n++);
    value[5] = '!';
    benchmark::DoNotOptimize(e.direct.Seek(0, Seek::kGreaterOrEqual, value));
  }
}
void GetEqualKeyOnlyRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state) {
    e.key = e.Lookup(n++);
    if (e.handle.Call(kGetEqualKeyOnly, 0) != kOk) return Check(state, false);
  }
}
void GetEqualKeyOnlySql(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state)
    if (!e.direct.Exists(0, e.Lookup(n++))) return Check(state, false);
}

// Walks: on reaching an end, start again from the other.
template <std::int16_t kStep, std::int16_t kRestart, int kKey>
void WalkRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  if (e.handle.Call(kRestart, kKey) != kOk) return Check(state, false);
  for (auto _ : state)
    if (e.handle.Call(kStep, kKey) == kEndOfFile) e.handle.Call(kRestart, kKey);
}
template <Seek kStep, Seek kRestart, int kKey>
void WalkSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  e.direct.Seek(kKey, kRestart);
  for (auto _ : state)
    if (!e.direct.Seek(kKey, kStep)) e.direct.Seek(kKey, kRestart);
}

void GetFirstRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state) e.handle.Call(kGetFirst, 1);
}
void GetFirstSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state) e.direct.Seek(1, Seek::kFirst);
}
void GetLastRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state) e.handle.Call(kGetLast, 1);
}
void GetLastSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state) e.direct.Seek(1, Seek::kLast);
}

void StatRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state) e.handle.Call(kStat, 0);
}
void StatSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(e.direct.Count());
}

// Durable changes, each its own transaction. New records take customer
// numbers beginning with a letter that no built record has.
std::string NewRecord(Env& e, char prefix) {
  std::string r = rmbench::Record(0, 1, 0);
  r.replace(0, 6, prefix + rmbench::CustNo(++e.serial).substr(1));
  return r;
}

// Records for a delete benchmark to remove, loaded beforehand in one
// transaction through the store's own bulk load, which keeps the count.
void Provide(Env& e, char prefix, std::int64_t n) {
  std::shared_ptr<KeyedFile> file;
  auto backend = MakeKeyedFiles();
  if (backend->Open(e.path, file) != kOk || file->BeginBulk() != kOk) throw std::runtime_error("cannot load");
  for (std::int64_t i = 0; i < n; ++i)
    if (file->BulkInsert(NewRecord(e, prefix)) != kOk) throw std::runtime_error("cannot load");
  if (file->CommitBulk() != kOk) throw std::runtime_error("cannot load");
}

void InsertRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state) {
    const std::string r = NewRecord(e, 'Y');
    std::copy(r.begin(), r.end(), e.data.begin());
    if (e.handle.Call(kInsert, 0) != kOk) return Check(state, false);
  }
}
void InsertSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state) e.direct.Insert(NewRecord(e, 'X'));
}
void InsertBareSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state) e.direct.InsertWithoutCount(1'000'000'000'000 + e.serial, NewRecord(e, 'U'));
}
void UpdateRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  e.key = e.Lookup(7);
  if (e.handle.Call(kGetEqual, 0) != kOk) return Check(state, false);
  for (auto _ : state) {
    e.data[6] = static_cast<char>('A' + state.iterations() % 26);
    if (e.handle.Call(kUpdate, 0) != kOk) return Check(state, false);
  }
}
void UpdateSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  if (!e.direct.Seek(0, Seek::kEqual, e.Lookup(8))) return Check(state, false);
  std::string r = e.direct.Data();
  for (auto _ : state) {
    r[6] = static_cast<char>('A' + state.iterations() % 26);
    e.direct.Update(r);
  }
}
// The look-up of each record to delete is not timed.
void DeleteRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  Provide(e, 'W', state.max_iterations);
  for (auto _ : state) {
    state.PauseTiming();
    e.key = "W";
    const int found = e.handle.Call(kGetGreaterOrEqual, 0);
    state.ResumeTiming();
    if (found != kOk || e.data[0] != 'W' || e.handle.Call(kDelete, 0) != kOk) return Check(state, false);
  }
}
void DeleteSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  Provide(e, 'V', state.max_iterations);
  for (auto _ : state) {
    state.PauseTiming();
    const bool found = e.direct.Seek(0, Seek::kGreaterOrEqual, "V00000") && e.direct.Data()[0] == 'V';
    state.ResumeTiming();
    if (!found) return Check(state, false);
    e.direct.Delete();
  }
}

// Run with --benchmark_enable_random_interleaving=true (as the README's
// figures were): repetitions of the engine and of the direct statement then
// alternate, so that a change in the machine's load, above all in the
// disk's, falls on both alike. The medians are the figures to compare.
void Register(long records, long distinct) {
  const auto add = [&](const std::string& name, void (*fn)(benchmark::State&)) {
    return benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Args({records, distinct})
        ->ArgNames({"records", "distinct_key1"})
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  };
  const bool dups = distinct > 0;
  if (!dups) {
    add("GetEqual/rm", GetEqualRm);
    add("GetEqual/sql", GetEqualSql);
    add("GetGreaterOrEqual/rm", GetGreaterOrEqualRm);
    add("GetGreaterOrEqual/sql", GetGreaterOrEqualSql);
    add("GetEqualKeyOnly/rm", GetEqualKeyOnlyRm);
    add("GetEqualKeyOnly/sql", GetEqualKeyOnlySql);
    add("GetNext.key0/rm", WalkRm<kGetNext, kGetFirst, 0>);
    add("GetNext.key0/sql", WalkSql<Seek::kAfter, Seek::kFirst, 0>);
    add("GetPrevious.key0/rm", WalkRm<kGetPrevious, kGetLast, 0>);
    add("GetPrevious.key0/sql", WalkSql<Seek::kBefore, Seek::kLast, 0>);
  }
  add("GetNext.key1/rm", WalkRm<kGetNext, kGetFirst, 1>);
  add("GetNext.key1/sql", WalkSql<Seek::kAfter, Seek::kFirst, 1>);
  add("GetPrevious.key1/rm", WalkRm<kGetPrevious, kGetLast, 1>);
  add("GetPrevious.key1/sql", WalkSql<Seek::kBefore, Seek::kLast, 1>);
  if (dups) return;
  add("GetFirst/rm", GetFirstRm);
  add("GetFirst/sql", GetFirstSql);
  add("GetLast/rm", GetLastRm);
  add("GetLast/sql", GetLastSql);
  add("Stat/rm", StatRm);
  add("Stat/sql", StatSql);
  // Bound by the disk's flush: a fixed number of each, more repetitions.
  constexpr int kDurable = 200;
  const auto durable = [&](const std::string& name, void (*fn)(benchmark::State&)) {
    add(name, fn)->Iterations(kDurable)->Repetitions(5);
  };
  durable("Insert/rm", InsertRm);
  durable("Insert/sql", InsertSql);
  durable("Insert/sql-without-count", InsertBareSql);
  durable("Update/rm", UpdateRm);
  durable("Update/sql", UpdateSql);
  durable("Delete/rm", DeleteRm);
  durable("Delete/sql", DeleteSql);
}

}  // namespace

int main(int argc, char** argv) {
  for (long records : {1'000L, 100'000L, 1'000'000L}) Register(records, 0);
  Register(100'000, 100);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

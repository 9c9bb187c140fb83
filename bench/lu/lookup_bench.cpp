// The lookup window on a large address file: a page move, End and a typed
// search must cost about the same on a million records as on a thousand,
// since each walks a fixed number of records from the current position.
//
// Each benchmark runs one lookup window whose key reads drive the benchmark
// loop: one iteration is the handling of one key, from its arrival to the
// next wait. Keys that only put the window back in place (Home before a run of
// PgDn, End before a run of PgUp) are not timed.
//
// The address files are built once through the store's bulk load and kept in
// the temporary folder (na-lu-bench) for later runs. The second argument puts
// the address file on the PostgreSQL benchmark server instead (bench_server.h),
// where it is kept as well.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "LU/lookup_window.h"
#include "bench/recordmanager/bench_server.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/file_definition.h"
#include "platform/terminal/terminal_backend.h"
#include "record/address_record.h"

namespace {

namespace fs = std::filesystem;
using term::Key;

// 116 bytes: a customer number, a name and a random six-letter abbreviated
// name, so that the keys spread over the alphabet as real names do.
std::string AddressRecord(long number, std::mt19937& random) {
  char head[64];
  std::snprintf(head, sizeof head, "%6ld%-30s", number, ("Customer " + std::to_string(number)).c_str());
  std::string record(head);
  std::uniform_int_distribution<int> letter('A', 'Z');
  for (int i = 0; i < 6; ++i) record += static_cast<char>(letter(random));
  record.resize(116, ' ');
  return record;
}

bool HoldsRecords(const std::string& path, long count) {
  std::int64_t found = 0;
  return fs::exists(path) && rm::CountKeyedFileRecords(path, found) == rm::kOk &&
         found == count;
}

const std::string& AddressFile(long count, bool server) {
  static std::map<std::pair<long, bool>, std::string> built;
  if (auto it = built.find({count, server}); it != built.end()) return it->second;
  if (server) {
    std::mt19937 random(20240611);
    return built[{count, true}] = rmbench::ServerKeyedFile(
               "lu_" + std::to_string(count), count, [&random](long i) { return AddressRecord(i, random); });
  }
  const fs::path dir = fs::temp_directory_path() / "na-lu-bench";
  fs::create_directories(dir);
  const std::string path = (dir / ("addresses-" + std::to_string(count) + ".dat")).string();
  if (!HoldsRecords(path, count)) {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().starts_with(fs::path(path).filename().string())) fs::remove(entry.path());
    std::unique_ptr<rm::KeyedFileLoad> file;
    if (rm::CreateKeyedFile(path, AddressFileDefinition()) != rm::kOk ||
        rm::KeyedFileLoad::Open(path, rm::ThisStation(""), file) != rm::kOk || file->Begin() != rm::kOk)
      throw std::runtime_error("cannot create " + path);
    std::mt19937 random(20240611);
    for (long i = 0; i < count; ++i)
      if (file->Insert(AddressRecord(i, random)) != rm::kOk) throw std::runtime_error("cannot load " + path);
    if (file->Commit() != rm::kOk) throw std::runtime_error("cannot commit " + path);
  }
  return built[{count, false}] = path;
}

// Hands the window the timed key once per benchmark iteration and, every
// `resetEvery` keys, an untimed key that puts the window back in place.
class BenchTerminal : public term::TerminalBackend {
 public:
  BenchTerminal(benchmark::State& state, std::function<Key(long)> timedKey, Key resetKey, int resetEvery)
      : state_(state), timedKey_(std::move(timedKey)), resetKey_(std::move(resetKey)), resetEvery_(resetEvery) {}

  Key ReadKey(bool) override {
    if (resetting_) {
      state_.ResumeTiming();
      resetting_ = false;
      return timedKey_(keys_++);
    }
    if (!state_.KeepRunning()) return term::keys::Esc;
    if (resetEvery_ > 0 && sinceReset_++ % resetEvery_ == 0) {
      state_.PauseTiming();
      resetting_ = true;
      return resetKey_;
    }
    return timedKey_(keys_++);
  }
  void FlushTypeAhead() override {}
  void Tone(int, int) override {}
  void Bell() override { ++bells; }

  long bells = 0;

 private:
  benchmark::State& state_;
  std::function<Key(long)> timedKey_;
  Key resetKey_;
  int resetEvery_;
  bool resetting_ = false;
  long sinceReset_ = 0;
  long keys_ = 0;
};

void RunWindow(benchmark::State& state, std::function<Key(long)> timedKey, Key resetKey = {}, int resetEvery = 0) {
  const std::string& file = AddressFile(state.range(0), state.range(1) != 0);
  auto manager = rm::MakeRecordManager();
  term::TextScreen screen;
  BenchTerminal terminal(state, std::move(timedKey), std::move(resetKey), resetEvery);
  Console con(screen, terminal);
  screen::TextScreenHelpers helpers(screen);
  LookupEnvironment env{con, helpers, manager.get()};
  std::string chosen;
  std::int16_t result = 0;
  LookupAddress(env, chosen, 0x70, 0x1F, file, result);
  if (result != LookupEscaped) state.SkipWithError("the lookup window failed");
  // A bell means a key found nowhere to go and did less than a real move.
  if (terminal.bells != 0) state.SkipWithError("a timed key was refused");
}

// A run of 100 keys stays well inside even the smaller file.
constexpr int kRun = 100;

void BM_PageDown(benchmark::State& state) {
  RunWindow(state, [](long) { return term::keys::PgDn; }, term::keys::Home, kRun);
}
void BM_PageUp(benchmark::State& state) {
  RunWindow(state, [](long) { return term::keys::PgUp; }, term::keys::End, kRun);
}
void BM_End(benchmark::State& state) {
  RunWindow(state, [](long) { return term::keys::End; });
}
void BM_TypedSearch(benchmark::State& state) {
  // "A" to "Y": the random names leave a name at or after each of them.
  RunWindow(state, [](long n) { return term::Plain(static_cast<char>('A' + n % 25)); });
}

// Arguments: records, and 1 for the address file on the server.
#define SIZES ArgsProduct({{1000, 1000000}, {0, 1}})->ArgNames({"records", "server"})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_PageDown)->SIZES;
BENCHMARK(BM_PageUp)->SIZES;
BENCHMARK(BM_End)->SIZES;
BENCHMARK(BM_TypedSearch)->SIZES;

}  // namespace

BENCHMARK_MAIN();

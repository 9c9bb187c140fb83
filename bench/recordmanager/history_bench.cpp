// The change history: one customer's entries read from a file holding a
// million of them, on an open file and with the open that rmutil history
// does. The durable changes with their entries stand beside the same SQL
// without one in recordmanager_bench (Insert, Update, Delete: rm against sql).
//
//   history_bench
//       builds the file once in $NA_BENCH_DIR (else /tmp/na-rm-bench): a
//       million records bulk-loaded, each leaving its insert entry, then
//       five updates of each of the customers read here
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "bench_files.h"
#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"

namespace {

using namespace rm;

constexpr long kEntries = 1'000'000;
constexpr long kCustomers = 64;  // the customers read, each with six entries
constexpr long kUpdates = 5;

std::string Folder() {
  const char* dir = std::getenv("NA_BENCH_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp/na-rm-bench";
}

std::string Customer(long n) { return rmbench::CustNo(n * (kEntries / kCustomers)); }

std::string BuildFile() {
  std::filesystem::create_directories(Folder());
  const std::string path = Folder() + "/history-" + std::to_string(kEntries) + ".dat";
  if (std::filesystem::exists(path)) return path;
  const std::string building = path + ".building";
  std::filesystem::remove(building);
  if (CreateKeyedFile(building, AddressFileDefinition()) != kOk) throw std::runtime_error("cannot create");
  std::shared_ptr<KeyedFile> file;
  auto backend = MakeKeyedFiles(ChangeAuthor{"bench", "bench", "bench"});
  if (backend->Open(building, file) != kOk || file->BeginBulk() != kOk) throw std::runtime_error("cannot load");
  for (long i = 0; i < kEntries - kCustomers * kUpdates; ++i)
    if (file->BulkInsert(rmbench::Record(i, kEntries, 0)) != kOk) throw std::runtime_error("cannot load");
  if (file->CommitBulk() != kOk) throw std::runtime_error("cannot commit");
  for (long c = 0; c < kCustomers; ++c) {
    StoredRecord current, next;
    if (file->Find(0, Seek::kEqual, Customer(c), 0, current) != kOk) throw std::runtime_error("no customer");
    for (long u = 0; u < kUpdates; ++u) {
      std::string changed = current.data;
      changed[90] = static_cast<char>('A' + u);
      if (file->Update(current, changed, next) != kOk) throw std::runtime_error("cannot update");
      current = next;
    }
  }
  file.reset();
  backend.reset();
  std::filesystem::rename(building, path);
  std::filesystem::remove(building + "-journal");
  return path;
}

const std::string& File() {
  static const std::string path = BuildFile();
  return path;
}

void ReadOneCustomer(benchmark::State& state, bool reopen) {
  auto backend = MakeKeyedFiles();
  std::shared_ptr<KeyedFile> file;
  if (!reopen && backend->Open(File(), file) != kOk) return state.SkipWithError("cannot open");
  long n = 0, entries = 0;
  for (auto _ : state) {
    if (reopen) {
      file.reset();
      backend = MakeKeyedFiles();
      if (backend->Open(File(), file) != kOk) return state.SkipWithError("cannot open");
    }
    HistoryQuery query;
    query.key = Customer(n++ % kCustomers);
    entries = 0;
    if (file->ReadHistory(query, [&](const HistoryEntry&) { ++entries; }) != kOk) return state.SkipWithError("read");
    if (entries != kUpdates + 1) return state.SkipWithError("wrong number of entries");
  }
  state.counters["entries"] = static_cast<double>(entries);
}

BENCHMARK_CAPTURE(ReadOneCustomer, open_file, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadOneCustomer, with_open, true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

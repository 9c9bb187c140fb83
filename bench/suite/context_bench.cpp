// Reading and writing back the suite context: a context of a real suite (the
// 10 x 10 x 10 zone table and a few keys of other programs), and the largest
// one read at all (16 MiB, nearly all of it another program's value). Each
// iteration decodes the text and encodes the context again, as a start of NA
// and its transfer do. The counter peak_rss_MiB is the process's peak so far.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "platform/suite/context_file.h"

namespace {

std::string RealContext() {
  std::string values;
  for (int i = 0; i < 1000; ++i) values += (values.empty() ? "" : ",") + std::to_string(i % 7 + 2);
  return R"({"MNLastRequest": "maintain", "HeaderName": "DEMO PARCEL CARRIER", "FieldRow": 8,)"
         R"( "ZoneTable": {"lower": [1,1,1], "extent": [10,10,10], "values": [)" + values + R"(]},)"
         R"( "XTrack": 92612999897543581074711582, "Ratio": 3.14159265358979323846})";
}

// An array of ones that fills the file up to the bound.
std::string LargestContext() {
  std::string text = R"({"FieldRow": 8, "Other": [1)";
  while (text.size() + 4 < suite::kMaxContextBytes) text += ",1";
  return text + "]}";
}

void DecodeAndEncode(benchmark::State& state, const std::string& json) {
  for (auto _ : state) {
    std::string error;
    auto context = suite::DecodeContext(json, "bench.json", error);
    if (!context) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(suite::EncodeContext(*context));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_RealContext(benchmark::State& state) { DecodeAndEncode(state, RealContext()); }
void BM_LargestContext(benchmark::State& state) { DecodeAndEncode(state, LargestContext()); }

BENCHMARK(BM_RealContext)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargestContext)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The PostgreSQL server of the benchmarks: a private one (tests/support/
// pg_server.sh) in $NA_BENCH_DIR/pg, else /tmp/na-bench-pg, reached over its
// Unix socket, and left running with its keyed files for later runs
// (`tests/support/pg_server.sh destroy DIR` removes it).
#pragma once

#include <functional>
#include <string>

namespace rmbench {

// The connection URI of database na_bench on the benchmark server, without
// a keyed file; starts the server on first use.
const std::string& BenchServerUri();

// The keyed file `file` on the benchmark server, holding `records` records
// made by `record(n)` for n from 0, built through the store's bulk load when
// it does not hold that many yet.
std::string ServerKeyedFile(const std::string& file, long records, const std::function<std::string(long)>& record);

}  // namespace rmbench

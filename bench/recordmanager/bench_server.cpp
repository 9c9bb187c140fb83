/*
 * Starts the benchmark PostgreSQL server once per process and makes sure a keyed file on it holds
 * the expected records. BenchServerUri runs the server script on its first call and keeps the
 * resulting URI in a function-local static. ServerKeyedFile appends the file's name to that URI
 * and returns at once when the file already counts `records` records; otherwise it creates the
 * file if needed and bulk-loads it.
 */
#include "bench_server.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"

namespace rmbench {

const std::string& BenchServerUri() {
  // If the start script fails, the exception leaves the static uninitialized, so the next call
  // runs the lambda again.
  static const std::string uri = [] {
    const char* base = std::getenv("NA_BENCH_DIR");
    const std::string dir = base != nullptr ? std::string(base) + "/pg" : "/tmp/na-bench-pg";
    const std::string start = std::string(NA_PG_SERVER_SCRIPT) + " start '" + dir + "' na_bench";
    if (std::system(start.c_str()) != 0) throw std::runtime_error("cannot start the benchmark server in " + dir);
    return "postgresql:///na_bench?host=" + dir + "&port=5432&user=postgres";
  }();
  return uri;
}

std::string ServerKeyedFile(const std::string& file, long records, const std::function<std::string(long)>& record) {
  const std::string name = BenchServerUri() + "&file=" + file;
  auto backend = rm::MakeKeyedFiles();
  std::shared_ptr<rm::KeyedFile> opened;
  // Stays -1 when Open fails, which marks the file as absent and leads to its Create below.
  std::int64_t count = -1;
  if (backend->Open(name, opened) == rm::kOk && opened->CountRecords(count) == rm::kOk && count == records)
    return name;
  // A file holding some records but not `records` of them is refused, since loading on top would
  // duplicate keys; 0 records is loaded as is.
  if (count > 0) throw std::runtime_error(file + " on the benchmark server holds other records; drop its schema");
  std::fprintf(stderr, "building %s on the benchmark server ...\n", file.c_str());
  // An empty one (a build that was interrupted) is loaded as it stands.
  if (count < 0 && backend->Create(name, AddressFileDefinition()) != rm::kOk)
    throw std::runtime_error("cannot create " + file + " on the benchmark server");
  // Opened again after Create, so the bulk load runs on the new file.
  if (backend->Open(name, opened) != rm::kOk || opened->BeginBulk() != rm::kOk)
    throw std::runtime_error("cannot create " + file + " on the benchmark server");
  for (long n = 0; n < records; ++n)
    if (opened->BulkInsert(record(n)) != rm::kOk) throw std::runtime_error("cannot load " + file);
  if (opened->CommitBulk() != rm::kOk) throw std::runtime_error("cannot commit " + file);
  return name;
}

}  // namespace rmbench

#include "bench_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/recordmanager/keyed_file.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"

namespace rmbench {
namespace fs = std::filesystem;

std::string CustNo(long i) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(6, '0');
  for (int p = 5; p >= 0 && i > 0; --p, i /= 36) s[static_cast<std::size_t>(p)] = digits[i % 36];
  return s;
}

std::string Record(long i, long records, long distinctKey1) {
  std::string r(116, ' ');
  r.replace(0, 6, CustNo(i));
  const std::string name = "Customer " + std::to_string(i);
  r.replace(6, name.size(), name);
  // Unique abbreviations follow another order than the customer numbers.
  const std::string abbrev = distinctKey1 > 0 ? "AB" + CustNo(i % distinctKey1).substr(2)
                                              : CustNo((i * 104729) % records);
  r.replace(36, 6, abbrev);
  r.replace(90, 11, "Springfield");
  return r;
}

namespace {

fs::path CacheFolder() {
  const char* dir = std::getenv("NA_BENCH_DIR");
  fs::path folder = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "na-rm-bench";
  fs::create_directories(folder);
  return folder;
}

void Build(const fs::path& path, long records, long distinctKey1) {
  std::fprintf(stderr, "building %s ...\n", path.c_str());
  const fs::path building = path.string() + ".building";
  fs::remove(building);
  if (rm::CreateKeyedFile(building, AddressFileDefinition()) != rm::kOk)
    throw std::runtime_error("cannot create " + building.string());
  {
    std::shared_ptr<rm::KeyedFile> file;
    auto backend = rm::MakeKeyedFiles();
    if (backend->Open(building, file) != rm::kOk || file->BeginBulk() != rm::kOk)
      throw std::runtime_error("cannot open " + building.string());
    // A scattered insertion order, as customers come: 7919 is prime and so
    // steps through every residue.
    for (long n = 0; n < records; ++n)
      if (file->BulkInsert(Record((n * 7919) % records, records, distinctKey1)) != rm::kOk)
        throw std::runtime_error("cannot insert into " + building.string());
    if (file->CommitBulk() != rm::kOk) throw std::runtime_error("cannot commit " + building.string());
  }
  fs::rename(building, path);
}

}  // namespace

std::string WorkingCopy(long records, long distinctKey1) {
  const fs::path folder = CacheFolder();
  const std::string name = "addresses-" + std::to_string(records) + "-" + std::to_string(distinctKey1);
  const fs::path cached = folder / (name + ".dat");
  if (!fs::exists(cached)) Build(cached, records, distinctKey1);
  const fs::path work = folder / (name + ".work-" + std::to_string(::getpid()) + ".dat");
  fs::copy_file(cached, work, fs::copy_options::overwrite_existing);
  return work.string();
}

}  // namespace rmbench

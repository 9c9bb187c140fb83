#include "opened_file.h"

#include <random>
#include <stdexcept>

#include "bench_files.h"

namespace rmbench {

void OpenedFile::Open(const std::string& name, long records) {
  block.fill(' ');
  key = name;
  if (handle.Call(rm::kOpen) != rm::kOk) throw std::runtime_error("cannot open " + name);
  // The same look-ups on every run, so that runs compare.
  std::mt19937 random(42);
  for (auto& k : lookups) k = CustNo(static_cast<long>(random() % static_cast<unsigned>(records)));
}

}  // namespace rmbench

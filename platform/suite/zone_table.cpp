#include "platform/suite/suite_context.h"

namespace suite {

bool ZoneTable::Admits(int i, int j, int k) const {
  const int idx[3] = {i, j, k};
  for (int d = 0; d < 3; ++d)
    if (idx[d] < lower[d] || idx[d] >= lower[d] + extent[d]) return false;
  return true;
}

Int ZoneTable::At(int i, int j, int k) const {
  const std::size_t at = (static_cast<std::size_t>(k - lower[2]) * extent[1] + (j - lower[1])) * extent[0] +
                         (i - lower[0]);
  return values[at];
}

}  // namespace suite

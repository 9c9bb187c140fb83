#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "demo/demo_data.h"

namespace demo {
namespace {

// Three-digit prefixes that no ZIP code starts with, so that a mistyped code
// still gets "ZIP Code not on file" in the demo.
constexpr int kUnusedPrefixes[] = {
    0,   1,   2,   3,   4,   213, 269, 343, 345, 348, 353, 419, 428, 429, 517, 518, 519, 529, 533, 536, 552,
    568, 578, 579, 589, 621, 632, 642, 643, 659, 663, 682, 694, 695, 696, 697, 698, 699, 702, 709, 715, 732,
    742, 817, 818, 819, 839, 848, 849, 854, 858, 861, 862, 866, 867, 868, 869, 876, 886, 887, 888, 892, 896,
    899, 909, 929, 987};

// The zone by the first digit of the ZIP code: the farther from Ohio (4), the
// higher.
constexpr int kZoneByFirstDigit[10] = {5, 5, 4, 4, 3, 4, 5, 6, 7, 8};

constexpr int kOriginPrefixTens = 43;  // central Ohio, 430 to 439

}  // namespace

int ZoneOfPrefix(int prefix) {
  if (std::find(std::begin(kUnusedPrefixes), std::end(kUnusedPrefixes), prefix) != std::end(kUnusedPrefixes))
    return 0;
  if (prefix / 10 == kOriginPrefixTens) return 2;
  return kZoneByFirstDigit[prefix / 100];
}

suite::ZoneTable DemoZoneTable() {
  suite::ZoneTable table;  // bounds 1 to 10 in each dimension
  for (int d1 = 0; d1 < 10; ++d1)
    for (int d2 = 0; d2 < 10; ++d2)
      for (int d3 = 0; d3 < 10; ++d3)
        table.values[static_cast<std::size_t>((d3 * 10 + d2) * 10 + d1)] =
            static_cast<suite::Int>(ZoneOfPrefix(d1 * 100 + d2 * 10 + d3));
  return table;
}

}  // namespace demo

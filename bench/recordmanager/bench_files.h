// Address files for the benchmarks, built once and kept between runs.
#pragma once

#include <string>

namespace rmbench {

// Key-0 value of record `i` of a file of `records`: six base-36 digits.
std::string CustNo(long i);

// The 116-byte record `i`: customer number CustNo(i); abbreviated name unique
// per record, or one of `distinctKey1` values when that is not 0.
std::string Record(long i, long records, long distinctKey1);

// A file of `records` address records, inserted in a scattered order of key
// 0, built on first use in the cache folder ($NA_BENCH_DIR, else
// /tmp/na-rm-bench) and kept there. Answers a fresh copy to work on, so that
// the benchmarks that write never change the cached file.
std::string WorkingCopy(long records, long distinctKey1);

}  // namespace rmbench

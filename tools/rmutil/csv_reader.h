// CSV rows (RFC 4180: quotes, commas and line breaks inside quoted fields)
// read one at a time through libcsv, each with the line of the file on which
// it begins. A row is bounded in bytes and in fields whatever the file holds:
// past a bound its bytes are read on to its end but not kept, and it comes
// out named as over the bound, so that the rows after it are read as any
// other. The input is UTF-8: a byte-order mark before the first row is
// dropped, and a file in UTF-16 is refused before any row is read.
#pragma once

#include <csv.h>

#include <array>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rmutil {

struct CsvRow {
  // Where the row begins; the first line is 1. A line ends at CR LF, at LF
  // or at a lone CR, as the tools that write CSV end them.
  long line = 0;
  std::vector<std::string> fields;
  // Why the row is over a bound of the reader, its fields then left out;
  // empty when it is not.
  std::string overBound;
};

// A row's bytes, from its first to the line break that ends it: far more
// than a row of a keyed file's fields needs, and the most the reader holds.
inline constexpr std::size_t kMaxCsvRowBytes = 1 << 20;

// Malformed CSV: the line where the bad row begins, and what is wrong.
struct CsvError : std::runtime_error {
  CsvError(long at, const std::string& what) : std::runtime_error(what), line(at) {}
  long line;  // kWholeFile: what is wrong is the file's, no row's
};
inline constexpr long kWholeFile = 0;

class CsvReader {
 public:
  // A row of more than `maxFields` fields is over a bound.
  CsvReader(std::FILE* in, std::size_t maxFields);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next row; false after the last. Throws CsvError.
  bool Next(CsvRow& row);

 private:
  static void OnField(void* bytes, std::size_t size, void* self);
  static void OnRowEnd(int terminator, void* self);
  bool ReadBlock();
  void FeedPiece();
  // Which bound the row being read is over; a row over both is named for
  // its bytes, the cause of the most of it.
  enum class Over { kNo, kFields, kBytes };
  // Puts the row being read over a bound: what is kept of it goes.
  void Overflow(Over over);

  std::FILE* in_;
  csv_parser parser_{};
  bool parserReady_ = false;
  bool started_ = false;  // the first block was read and its start checked
  bool ended_ = false;
  std::array<char, 1 << 16> block_{};
  std::string_view unfed_;  // what of block_ the parser has not seen yet
  long lineNumber_ = 1;     // the line of unfed_'s first byte
  bool afterCr_ = false;    // the last byte fed was a CR: an LF now ends no line
  bool inRow_ = false;
  std::size_t maxFields_;
  std::size_t rowBytes_ = 0;   // of the row being read, so far
  std::size_t rowFields_ = 0;  // the same, counted also past maxFields_
  Over over_ = Over::kNo;
  CsvRow building_;
  std::deque<CsvRow> ready_;
};

}  // namespace rmutil

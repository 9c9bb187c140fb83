// CSV rows (RFC 4180: quotes, commas and line breaks inside quoted fields)
// read one at a time through libcsv, each with the line of the file on which
// it begins, in memory bounded by the longest row. The input is UTF-8: a
// byte-order mark before the first row is dropped, and a file in UTF-16 is
// refused before any row is read.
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
};

// Malformed CSV: the line where the bad row begins, and what is wrong.
struct CsvError : std::runtime_error {
  CsvError(long at, const std::string& what) : std::runtime_error(what), line(at) {}
  long line;  // kWholeFile: what is wrong is the file's, no row's
};
inline constexpr long kWholeFile = 0;

class CsvReader {
 public:
  explicit CsvReader(std::FILE* in);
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
  long tooLongLine_ = 0;  // a field of the row on this line was over the limit
  CsvRow building_;
  std::deque<CsvRow> ready_;
};

}  // namespace rmutil

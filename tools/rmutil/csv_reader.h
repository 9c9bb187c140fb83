// CSV rows (RFC 4180: quotes, commas and line breaks inside quoted fields)
// read one at a time through libcsv, each with the line of the file on which
// it begins, in memory bounded by the longest row.
#pragma once

#include <csv.h>

#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace rmutil {

struct CsvRow {
  long line = 0;  // where the row begins; the first line is 1
  std::vector<std::string> fields;
};

// Malformed CSV: the line and what is wrong.
struct CsvError : std::runtime_error {
  CsvError(long line, const std::string& what) : std::runtime_error(what), line(line) {}
  long line;
};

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
  bool ReadLine();

  std::FILE* in_;
  csv_parser parser_{};
  bool parserReady_ = false;
  bool ended_ = false;
  // The physical line being fed, with its line break (getline's buffer).
  char* line_ = nullptr;
  std::size_t lineCapacity_ = 0;
  std::size_t lineLength_ = 0;
  long lineNumber_ = 0;
  bool inRow_ = false;
  CsvRow building_;
  std::deque<CsvRow> ready_;
};

}  // namespace rmutil

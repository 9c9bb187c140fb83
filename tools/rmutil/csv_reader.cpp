#include "tools/rmutil/csv_reader.h"

#include <sys/types.h>

#include <cstdlib>
#include <string_view>

namespace rmutil {
namespace {

// No field needs more; a quote left open would otherwise swallow the rest of
// the file into memory.
constexpr std::size_t kMaxFieldBytes = 1 << 20;

// RFC 4180: blanks are part of a field. libcsv would strip them from the ends
// of unquoted fields, and a customer number or a name may begin with blanks.
int NoBlanksAreSpace(unsigned char) { return 0; }

}  // namespace

CsvReader::CsvReader(std::FILE* in) : in_(in) {
  if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
  parserReady_ = true;
  csv_set_space_func(&parser_, NoBlanksAreSpace);
}

CsvReader::~CsvReader() {
  if (parserReady_) csv_free(&parser_);
  std::free(line_);
}

// libcsv calls back from C: nothing may throw here; rows are only collected.
void CsvReader::OnField(void* bytes, std::size_t size, void* self) {
  auto* r = static_cast<CsvReader*>(self);
  if (!r->inRow_) {
    r->inRow_ = true;
    r->building_.line = r->lineNumber_;
  }
  r->building_.fields.emplace_back(bytes == nullptr ? "" : std::string(static_cast<const char*>(bytes), size));
}

void CsvReader::OnRowEnd(int, void* self) {
  auto* r = static_cast<CsvReader*>(self);
  r->ready_.push_back(std::move(r->building_));
  r->building_ = CsvRow{};
  r->inRow_ = false;
}

bool CsvReader::ReadLine() {
  const ssize_t got = ::getline(&line_, &lineCapacity_, in_);
  if (got <= 0) return false;
  lineLength_ = static_cast<std::size_t>(got);
  ++lineNumber_;
  return true;
}

bool CsvReader::Next(CsvRow& row) {
  while (ready_.empty() && !ended_) {
    if (!ReadLine()) {
      ended_ = true;
      if (csv_fini(&parser_, OnField, OnRowEnd, this) != 0)
        throw CsvError(building_.line, "a quoted field is not closed");
      break;
    }
    // A row begins on the first line that holds anything, even when its
    // first field spans several lines and no field has ended yet. libcsv
    // also ends a row at a lone CR, so a row may begin inside a line: the
    // line is fed in pieces that each end at a line break, and the row
    // begins in the first piece that holds more than line breaks.
    std::string_view rest(line_, lineLength_);
    while (!rest.empty()) {
      const std::size_t cut = rest.find_first_of("\r\n");
      const std::string_view piece = rest.substr(0, cut == std::string_view::npos ? cut : cut + 1);
      rest.remove_prefix(piece.size());
      if (!inRow_ && piece.find_first_not_of("\r\n") != std::string_view::npos) {
        inRow_ = true;
        building_.line = lineNumber_;
      }
      if (csv_parse(&parser_, piece.data(), piece.size(), OnField, OnRowEnd, this) != piece.size())
        throw CsvError(lineNumber_, "malformed CSV: a quote inside an unquoted field, or text after a closing quote");
    }
    if (csv_get_buffer_size(&parser_) > kMaxFieldBytes)
      throw CsvError(building_.line, "a field longer than " + std::to_string(kMaxFieldBytes) + " bytes");
  }
  if (ready_.empty()) return false;
  row = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

}  // namespace rmutil

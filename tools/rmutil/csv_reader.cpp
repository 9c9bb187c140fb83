#include "tools/rmutil/csv_reader.h"

#include <algorithm>
#include <new>

namespace rmutil {
namespace {

// libcsv grows a field's buffer by this much at a time; by its own 128 bytes,
// a field near the bound would be copied thousands of times over.
constexpr std::size_t kFieldBufferStep = 1 << 16;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// RFC 4180: blanks are part of a field. libcsv would strip them from the ends
// of unquoted fields, and a customer number or a name may begin with blanks.
int NoBlanksAreSpace(unsigned char) { return 0; }

// UTF-16 begins with its byte-order mark or, written without one, puts a
// zero byte beside every character of an ASCII header.
bool LooksLikeUtf16(std::string_view start) {
  return start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF") ||
         (start.size() >= 2 && (start[0] == '\0' || start[1] == '\0'));
}

}  // namespace

CsvReader::CsvReader(std::FILE* in, std::size_t maxFields) : in_(in), maxFields_(maxFields) {
  if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
  parserReady_ = true;
  csv_set_space_func(&parser_, NoBlanksAreSpace);
  csv_set_blk_size(&parser_, kFieldBufferStep);
}

CsvReader::~CsvReader() {
  if (parserReady_) csv_free(&parser_);
}

// libcsv calls back from C: nothing may throw here; rows are only collected.
void CsvReader::OnField(void* bytes, std::size_t size, void* self) {
  auto* r = static_cast<CsvReader*>(self);
  if (++r->rowFields_ > r->maxFields_ && r->over_ == Over::kNo) r->Overflow(Over::kFields);
  if (r->over_ != Over::kNo) return;
  r->building_.fields.emplace_back(bytes == nullptr ? "" : std::string(static_cast<const char*>(bytes), size));
}

void CsvReader::OnRowEnd(int, void* self) {
  auto* r = static_cast<CsvReader*>(self);
  // The count is known only now: a line of commas is named with all of them.
  if (r->over_ == Over::kFields)
    r->building_.overBound = std::to_string(r->rowFields_) + " fields, expected at most " + std::to_string(r->maxFields_);
  if (r->over_ == Over::kBytes) r->building_.overBound = "a row longer than " + std::to_string(kMaxCsvRowBytes) + " bytes";
  r->over_ = Over::kNo;
  r->ready_.push_back(std::move(r->building_));
  // Room for as many fields as this row had, at once: grown field by field,
  // a row of nine fields took five allocations.
  r->building_ = CsvRow{};
  r->building_.fields.reserve(r->ready_.back().fields.size());
  r->inRow_ = false;
  r->rowBytes_ = 0;
  r->rowFields_ = 0;
}

void CsvReader::Overflow(Over over) {
  over_ = over;
  std::vector<std::string>().swap(building_.fields);
}

// A spreadsheet or a script may put a byte-order mark before the header, and
// the header's first field may be quoted: the mark goes before libcsv sees a
// byte, or it would stand before the quote.
bool CsvReader::ReadBlock() {
  const std::size_t got = std::fread(block_.data(), 1, block_.size(), in_);
  unfed_ = std::string_view(block_.data(), got);
  if (!started_) {
    started_ = true;
    if (LooksLikeUtf16(unfed_)) throw CsvError(kWholeFile, "not UTF-8 (it looks like UTF-16); save it as UTF-8");
    if (unfed_.starts_with(kByteOrderMark)) unfed_.remove_prefix(kByteOrderMark.size());
  }
  return got > 0;
}

// Feeds the parser up to and including the next line break, so that a row is
// known to begin on the line being fed and at most one row ends per piece:
// the caller gets each row before anything after it is parsed, and so the
// first bad row is the one named.
void CsvReader::FeedPiece() {
  // Looked for byte by byte: find_first_of looks each byte up in the set
  // with a call of its own.
  const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  const auto cut = std::find_if(unfed_.begin(), unfed_.end(), isBreak);
  const std::string_view piece = unfed_.substr(0, static_cast<std::size_t>(cut - unfed_.begin()) + (cut == unfed_.end() ? 0 : 1));
  unfed_.remove_prefix(piece.size());
  // A row begins on the first line that holds anything, even when its first
  // field spans several lines and no field has ended yet.
  if (!inRow_ && !std::all_of(piece.begin(), piece.end(), isBreak)) {
    inRow_ = true;
    building_.line = lineNumber_;
  }
  // Counted before the piece is parsed, as the piece may end the row: what
  // is kept of a row never passes the bound by the piece, which a block bounds.
  if (inRow_) rowBytes_ += piece.size();
  if (rowBytes_ > kMaxCsvRowBytes) {
    if (over_ != Over::kBytes) Overflow(Over::kBytes);
    // libcsv takes its position in the field at each call: the field it is
    // collecting starts again, and its buffer stays the size it reached.
    parser_.entry_pos = 0;
  }
  if (csv_parse(&parser_, piece.data(), piece.size(), OnField, OnRowEnd, this) != piece.size()) {
    if (csv_error(&parser_) == CSV_ENOMEM) throw std::bad_alloc();
    throw CsvError(building_.line, "malformed CSV: a quote inside an unquoted field, or text after a closing quote");
  }

  // The LF of a CR LF comes as a piece of its own, right after the CR's.
  const char last = piece.back();
  const bool endsCrLf = piece.size() == 1 && last == '\n' && afterCr_;
  if ((last == '\r' || last == '\n') && !endsCrLf) ++lineNumber_;
  afterCr_ = last == '\r';
}

bool CsvReader::Next(CsvRow& row) {
  while (ready_.empty() && !ended_) {
    if (!unfed_.empty()) {
      FeedPiece();
    } else if (!ReadBlock()) {
      ended_ = true;
      if (csv_fini(&parser_, OnField, OnRowEnd, this) != 0)
        throw CsvError(building_.line, "a quoted field is not closed");
    }
  }
  if (ready_.empty()) return false;
  row = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

}  // namespace rmutil

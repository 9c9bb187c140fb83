// Rows read ahead for a list or a scan on a server: consecutive records in
// the order of one key, each page by one statement, joined up as the scan
// goes on either way, so that a list moving back and forth reads each
// stretch once. They are served only within one key's reads (BeginRead to
// EndRead), so that the next key's reads start from what the server holds
// and another station's committed change shows; an update or delete of a
// row read ahead still checks the record as read on the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/file_definition.h"

namespace rm::pg {

// Reads at most `asked` rows of `key` from the server: from the place
// (`value`, `order`) on (kAfter) or back (kBefore), the place's own record
// first when it is still there; or the first or last rows (kFirst, kLast).
using ReadPage = std::function<int(int key, Seek how, std::string_view value, std::int64_t order,
                                   std::size_t asked, std::vector<StoredRecord>& page)>;

class ReadAhead {
 public:
  // `definition` must outlive this.
  explicit ReadAhead(const FileDefinition& definition) : definition_(definition) {}

  // Get First and Get Last: the record, read with the rows beside it (a
  // list's first page).
  int Start(int key, Seek how, const ReadPage& read, StoredRecord& out);
  // Get Next and Get Previous from the place (`value`, `order`) of `key`:
  // served from the rows held when the place is among them, else from a new
  // page.
  int Next(int key, Seek how, std::string_view value, std::int64_t order, const ReadPage& read,
           StoredRecord& out);
  // The reads end: the rows go, and only where the scan stood is kept.
  void EndReads();
  // Nothing held is served any more: a change of this station's shows at
  // once, and a new connection reads afresh.
  void Drop() noexcept { rows_.clear(); }

 private:
  // The most rows held at once for this file's record length.
  std::size_t Most() const;
  // The row held at the place (value, order) of `key`; npos when none is.
  std::size_t FindRow(int key, std::string_view value, std::int64_t order) const;

  const FileDefinition& definition_;
  int key_ = -1;
  std::deque<StoredRecord> rows_;  // ascending in the key's order
  std::size_t last_ = 0;           // the row served last
  Seek grew_ = Seek::kAfter;       // the way the last page was read
  std::size_t asked_ = 0;          // and the rows it asked for

  // Where the last reads' scan stood when they ended, and how big its last
  // page was: a batch that goes on from there (rmutil's scans, a batch at a
  // time) asks for a page as big as the next one would have been. Only a
  // size is kept, never a row.
  struct ScanEnd {
    bool known = false;
    int key = -1;
    Seek way = Seek::kAfter;
    std::string value;
    std::int64_t order = 0;
    std::size_t asked = 0;
  } scanEnd_;
};

}  // namespace rm::pg

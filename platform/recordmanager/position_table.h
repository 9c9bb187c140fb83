// What the 128-byte position blocks stand for. A block handed back by Open
// holds a mark, a slot number and a ticket; the slot holds the open file and
// the block's current record. The ticket, unique for every Open in the
// process, makes a block that was closed, copied from another record manager
// or never opened read as "not open" rather than as someone else's file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/recordmanager/keyed_file.h"

namespace rm {

// The state behind one position block.
struct Cursor {
  std::shared_ptr<KeyedFile> file;
  StoredRecord current;  // the record last read, inserted or updated
  StoredRecord scratch;  // where the next read lands until it succeeds
  // There is a place in the key order to move from (Get Next and Previous).
  bool hasPosition = false;
  // `current` is a record of the file as this block last saw it (Update and
  // Delete); false after a Delete, whose place still counts for moving on.
  bool hasRecord = false;
};

class PositionTable {
 public:
  // The cursor of an open position block, or null.
  Cursor* Find(std::span<const char> block) noexcept;
  // Binds a new cursor to `block`, writing the block's mark.
  void Bind(std::span<char> block, std::unique_ptr<Cursor> cursor);
  // Ends the cursor of `block` and blanks the block; false when not open.
  bool Release(std::span<char> block);

 private:
  struct Slot {
    std::uint64_t ticket = 0;
    std::unique_ptr<Cursor> cursor;
  };
  Slot* SlotOf(std::span<const char> block) noexcept;

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

}  // namespace rm

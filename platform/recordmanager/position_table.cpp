/*
 * Maps position blocks to cursors. Bind takes the last freed slot or a new one and stamps the
 * block with the mark, the slot number and a fresh ticket. Find and Release read these back
 * through SlotOf, which accepts a block only when all three match a live slot.
 */
#include "platform/recordmanager/position_table.h"

#include <atomic>
#include <cstring>

#include "platform/recordmanager/record_manager.h"

namespace rm {
namespace {

constexpr char kMark[4] = {'R', 'M', 'p', 'b'};
constexpr std::size_t kSlotAt = 4;
constexpr std::size_t kTicketAt = 8;

// Shared by every table in the process and starting at 1, so a live slot's ticket is never 0, the
// value Release leaves.
std::atomic<std::uint64_t> nextTicket{1};

}  // namespace

PositionTable::Slot* PositionTable::SlotOf(std::span<const char> block) noexcept {
  if (block.size() < static_cast<std::size_t>(kPositionBlockSize)) return nullptr;
  if (std::memcmp(block.data(), kMark, sizeof kMark) != 0) return nullptr;
  std::uint32_t slot = 0;
  std::uint64_t ticket = 0;
  std::memcpy(&slot, block.data() + kSlotAt, sizeof slot);
  std::memcpy(&ticket, block.data() + kTicketAt, sizeof ticket);
  // A different ticket means the slot was released, and perhaps bound again, since this block was
  // written.
  if (slot >= slots_.size() || slots_[slot].ticket != ticket || !slots_[slot].cursor) return nullptr;
  return &slots_[slot];
}

Cursor* PositionTable::Find(std::span<const char> block) noexcept {
  Slot* slot = SlotOf(block);
  return slot == nullptr ? nullptr : slot->cursor.get();
}

void PositionTable::Bind(std::span<char> block, std::unique_ptr<Cursor> cursor) {
  std::uint32_t slot;
  if (free_.empty()) {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  } else {
    slot = free_.back();
    free_.pop_back();
  }
  const std::uint64_t ticket = nextTicket.fetch_add(1);
  slots_[slot].ticket = ticket;
  slots_[slot].cursor = std::move(cursor);
  // Spaces fill the block's other bytes; the slot at 4 and the ticket at 8 are copied in native
  // byte order.
  std::memset(block.data(), ' ', static_cast<std::size_t>(kPositionBlockSize));
  std::memcpy(block.data(), kMark, sizeof kMark);
  std::memcpy(block.data() + kSlotAt, &slot, sizeof slot);
  std::memcpy(block.data() + kTicketAt, &ticket, sizeof ticket);
}

bool PositionTable::Release(std::span<char> block) {
  Slot* slot = SlotOf(block);
  if (slot == nullptr) return false;
  slot->ticket = 0;
  slot->cursor.reset();
  free_.push_back(static_cast<std::uint32_t>(slot - slots_.data()));
  std::memset(block.data(), ' ', static_cast<std::size_t>(kPositionBlockSize));
  return true;
}

}  // namespace rm

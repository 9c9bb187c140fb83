#include "tools/rmutil/check_duplicates.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "record/address_record.h"

namespace rmutil {
namespace {

// The field's text in capitals with its runs of blanks made one, and no blank
// at either end; `squeeze` drops the blanks altogether (K1A 0B1 = K1A0B1).
void AppendNormalised(std::string& key, std::string_view record, const RecordField& f, bool squeeze) {
  bool blank = true;  // at the start: drop leading blanks
  for (char c : record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width))) {
    if (c == ' ') {
      blank = true;
      continue;
    }
    if (blank && !squeeze && !key.empty() && key.back() != '\0') key += ' ';
    blank = false;
    key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  key += '\0';
}

}  // namespace

// The count comes from the file's head, which anyone who may write the file
// can set: the table is made ready for at most this many records, and grows
// past them only as records are really read.
constexpr std::size_t kMostExpected = std::size_t{1} << 20;

DuplicateFinder::DuplicateFinder(std::size_t expected) {
  expected = std::min(expected, kMostExpected);
  slots_.resize(std::bit_ceil(std::max<std::size_t>(16, expected + expected / 3 + 1)));
}

DuplicateFinder::Slot& DuplicateFinder::Find(std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask)
    if (slots_[at].hash == hash || slots_[at].hash == 0) return slots_[at];
}

void DuplicateFinder::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  for (const Slot& s : old)
    if (s.hash != 0) Find(s.hash) = s;
}

std::optional<std::string> DuplicateFinder::FirstWithSame(std::string_view record) {
  key_.clear();
  AppendNormalised(key_, record, FieldOf(AddressField::Name), false);
  if (key_.size() == 1) return std::nullopt;
  AppendNormalised(key_, record, FieldOf(AddressField::Address1), false);
  AppendNormalised(key_, record, FieldOf(AddressField::Zip), true);
  std::uint64_t hash = std::hash<std::string_view>{}(key_);
  if (hash == 0) hash = 1;

  if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
  Slot& slot = Find(hash);
  if (slot.hash == hash) return std::string(slot.custNo.data(), slot.custNo.size());
  slot.hash = hash;
  std::copy_n(record.begin(), slot.custNo.size(), slot.custNo.begin());
  ++used_;
  return std::nullopt;
}

}  // namespace rmutil

// One fixed-width text field of a record of the suite: its name, where it
// begins (from 0) and how many bytes it takes.
#pragma once

#include <array>
#include <cstddef>

struct RecordField {
  const char* name;
  int offset;
  int width;
};

// Where the last of `fields` ends when they lie back to back from the start of
// the record, each where the one before it ends; -1 when one lies elsewhere.
template <std::size_t N>
constexpr int BackToBackEnd(const std::array<RecordField, N>& fields) {
  int next = 0;
  for (const RecordField& f : fields) {
    if (f.offset != next) return -1;
    next += f.width;
  }
  return next;
}

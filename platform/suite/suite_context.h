// The suite context: the named fields that the programs of the suite hand on to
// one another. The fields below are the ones this program uses, in the suite's
// order; the fields of other programs travel in `asRead` untouched.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace suite {

// Texts are strings of code page 437 bytes; integers are 16-bit signed.
using Text = std::string;
using Int = std::int16_t;

// The carrier zone table: three dimensions with their own lower bounds and
// extents, stored with the first index varying fastest.
struct ZoneTable {
  std::array<int, 3> lower{1, 1, 1};
  std::array<int, 3> extent{10, 10, 10};
  std::vector<Int> values = std::vector<Int>(1000, 0);

  bool Admits(int i, int j, int k) const;
  // Element (i, j, k); the caller keeps the indexes within the bounds.
  Int At(int i, int j, int k) const;
  friend bool operator==(const ZoneTable&, const ZoneTable&) = default;
};

// One key of the context file as it was read. Another program's value is kept
// as the JSON text it was written as (only the blanks between tokens dropped),
// so that it goes back exactly as received: numbers keep every digit and their
// spelling (1E2, -0, 1e-400), strings their escapes, objects their key order.
struct KeyAsRead {
  std::string name;       // the key, decoded
  std::string nameJson;   // the key as written, quotes included
  std::string valueJson;  // the value as written; empty for this program's fields
};

struct SuiteContext {
  std::array<Text, 31> EditChars{};
  std::array<Text, 31> EditMask{};
  Int FieldWidth = 0;
  suite::ZoneTable ZoneTable{};
  Int FieldRow = 0;
  Int FieldCol = 0;
  Text FieldText;
  Int ReturnCode = 0;
  Text HeaderName;
  Text HeaderDate;
  Text ControlText3;
  Int ShipmentCount = 0;
  Int AddressCount = 0;
  Text ControlText2;
  Int PresetAddMode = 0;
  Int EditExitMode = 0;
  Int EditCursor = 0;
  Text PresetCustomerNo;
  Int PresetTempMode = 0;
  Text ControlText6;
  Int TempAddressCount = 0;
  Text ControlText1;
  Int AddCancelled = 0;
  Text AddressFileName;
  Text ControlFileName;
  Int FileStatus = 0;
  Text ErrorLocation;
  Int HighlightAttr = 0;
  Int WindowAttr = 0;

  // The keys of the context file as read, in their order, so that the fields of
  // other programs, and the order of all fields, are written back as they came
  // (empty when the context was made in memory).
  std::vector<KeyAsRead> asRead;

  // The file the context was read from, its symbolic links resolved when it was
  // read: a transfer writes the context back there, so that a link pointed
  // elsewhere meanwhile cannot redirect the write. Empty when the context did
  // not come from a file.
  std::string file;
};

}  // namespace suite

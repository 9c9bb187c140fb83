// How rmutil history shows the entries of a keyed file's change history: for
// an address file as fields, for any other keyed file as the record's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recordmanager/change_history.h"
#include "platform/recordmanager/file_definition.h"

namespace rmutil {

// A time as "YYYY-MM-DD HH:MM:SS" in UTC.
std::string UtcTime(std::int64_t seconds);

// "YYYY-MM-DD" (midnight UTC) or "YYYY-MM-DDTHH:MM:SS", a trailing "Z"
// allowed, always UTC: seconds since 1970. Nothing for any other text.
std::optional<std::int64_t> ParseUtcTime(const std::string& text);

// Bytes for people: printable ASCII as it is, a backslash as "\\", any other
// byte as "\xHH".
std::string EscapedBytes(std::string_view bytes);

// Follows a value that a read of the history cut (rm::HistoryEntry::cut),
// in the text and in the CSV: where a record was cut, its last field.
inline constexpr std::string_view kCutMark = "[cut]";

class HistoryFormat {
 public:
  explicit HistoryFormat(const rm::FileDefinition& definition);

  // One entry as text, every value of it printable (printable.h): a heading line
  //   2026-12-12 23:40:05 UTC  [  1001]  update  by ann@depot1 (NA)
  // then, indented, the fields that changed ("City: SPRINGFIELD -> DECATUR")
  // for an update, or every field of the record for an insert or a delete.
  std::string Text(const rm::HistoryEntry& entry) const;

  // The CSV header, and one entry as a row: Time, CustNo (Key for another
  // keyed file), Operation, Login, Host, Program, then for an address file
  // "<Field> before" and "<Field> after" per field, for another keyed file
  // Before and After as escaped bytes.
  std::vector<std::string> CsvHeader() const;
  std::vector<std::string> CsvRow(const rm::HistoryEntry& entry) const;

 private:
  // The key-0 value of the entry's record; nothing when the record does not
  // fit the definition.
  std::optional<std::string_view> Key(const rm::HistoryEntry& entry) const;
  rm::FileDefinition definition_;
  bool address_;
};

}  // namespace rmutil

/*
 * Turns the history entries of a keyed file into text for people and into CSV rows, and converts
 * between seconds since 1970 and UTC text. HistoryFormat compares the file's definition with the
 * address file's once. Text, CsvHeader and CsvRow each branch on that result, showing either
 * address fields one by one or escaped raw bytes. CsvRow's cells follow CsvHeader's columns in
 * order, and any value the entry marks as cut ends with kCutMark.
 */
#include "tools/rmutil/history_format.h"

#include <cstdio>
#include <ctime>

#include "platform/codepage/cp437.h"
#include "record/address_record.h"
#include "tools/rmutil/address_csv.h"
#include "tools/rmutil/printable.h"

namespace rmutil {
namespace {

std::string Marked(std::string text, bool cut) {
  if (cut) text += kCutMark;
  return text;
}

// The fields of a record, converted by `convert` (AddressToCsv for CSV,
// AddressToText for people), or none where there is no record.
std::vector<std::string> Fields(const std::string& record, bool cut,
                                void (*convert)(std::string_view, std::vector<std::string>&)) {
  std::vector<std::string> fields;
  // With no record every field is empty, so before and after index alike for every kind of change;
  // a cut record is marked once, after its last field.
  if (!record.empty()) convert(record, fields);
  else fields.resize(kShippingAddressFields.size());
  fields.back() = Marked(std::move(fields.back()), cut);
  return fields;
}

// The suite's customer numbers as the export writes them: trimmed on both
// sides, so that a temporary number ("* 1" stored as "* 1   ") is spelt the
// same in every CSV that rmutil writes.
std::string Trimmed(std::string_view text) {
  // For "* 1   " the first non-blank is at 0 and the last at 2, giving "* 1"; text of blanks alone
  // gives an empty string.
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(' ') - begin + 1));
}

}  // namespace

std::string UtcTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // A time that gmtime_r cannot convert is shown as its bare number of seconds.
  if (::gmtime_r(&t, &tm) == nullptr) return std::to_string(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::optional<std::int64_t> ParseUtcTime(const std::string& text) {
  std::tm tm{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail[2] = {};
  int used = 0;
  // Exactly ten characters is a date alone, taken as midnight UTC; anything else must be date and
  // time joined by T, with an optional Z at the end.
  const bool dateOnly = text.size() == 10;
  if (dateOnly) {
    // %n gives the count of characters scanned: for "99-1-12345" the scan stops after 7 characters
    // and the text is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10) return std::nullopt;
  } else {
    const std::string body = text.ends_with("Z") ? text.substr(0, text.size() - 1) : text;
    // Anything past the seconds would fill the %1s tail and make the count 7, so a count of 6 with
    // used at 19 means the body holds nothing else.
    if (body.size() != 19 || body[10] != 'T' ||
        std::sscanf(body.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n%1s", &year, &month, &day, &hour, &minute, &second, &used,
                    tail) != 6 ||
        used != 19)
      return std::nullopt;
  }
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  // Here the day is bounded only by 31; a day past the month's end is caught after timegm.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 || hour < 0 ||
      minute < 0 || second < 0 || year < 1970)
    return std::nullopt;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  const std::time_t t = ::timegm(&tm);
  // timegm carries a day past the month's end into the next month: such a
  // date does not exist.
  if (tm.tm_mday != day || tm.tm_mon != month - 1) return std::nullopt;
  // Day 31 of month 4 comes back from timegm as day 1 of month 5 and is refused above, so only
  // real dates reach this point.
  return static_cast<std::int64_t>(t);
}

std::string EscapedBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is doubled so that each escape stands for one byte: byte 0x1B becomes \x1B,
    // while the four characters \x1B in the data become \\x1B.
    if (c == '\\') {
      out += "\\\\";
    } else if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

HistoryFormat::HistoryFormat(const rm::FileDefinition& definition)
    : definition_(definition), address_(definition == AddressFileDefinition()) {}

std::optional<std::string_view> HistoryFormat::Key(const rm::HistoryEntry& entry) const {
  // The key comes from the after image, or from the before image when there is none; a record
  // whose length differs from the file's gives no key, which is shown as "?".
  const std::string& record = entry.after.empty() ? entry.before : entry.after;
  if (record.size() != static_cast<std::size_t>(definition_.recordLength)) return std::nullopt;
  return rm::KeyValue(definition_, 0, record);
}

// The author's names come from the station, or from whoever wrote the
// history table on a server: shown as any text of the file is.
std::string HistoryFormat::Text(const rm::HistoryEntry& entry) const {
  const std::optional<std::string_view> key = Key(entry);
  const std::string shownKey = !key ? "?" : address_ ? Printable(*key) : EscapedBytes(*key);
  std::string out = UtcTime(entry.time) + " UTC  [" + shownKey + "]  " + std::string(rm::ChangeKindName(entry.kind)) +
                    "  by " + Marked(Printable(entry.login), entry.cut.login) + "@" +
                    Marked(Printable(entry.host), entry.cut.host) + " (" +
                    Marked(Printable(entry.program), entry.cut.program) + ")\n";
  if (!address_) {
    if (!entry.before.empty()) out += "    before: " + Marked(EscapedBytes(entry.before), entry.cut.before) + "\n";
    if (!entry.after.empty()) out += "    after:  " + Marked(EscapedBytes(entry.after), entry.cut.after) + "\n";
    return out;
  }
  const std::vector<std::string> before = Fields(entry.before, entry.cut.before, AddressToText),
                                 after = Fields(entry.after, entry.cut.after, AddressToText);
  bool any = false;
  for (std::size_t i = 0; i < kShippingAddressFields.size(); ++i) {
    const std::string name = std::string("    ") + kShippingAddressFields[i].name + ":";
    // An update lists only the fields that differ, as before -> after. An insert lists every field
    // of the after image and any other kind every field of the before image, empty ones included.
    if (entry.kind == rm::ChangeKind::kUpdate) {
      if (before[i] == after[i]) continue;
      out += name + " " + before[i] + " -> " + after[i] + "\n";
    } else {
      const std::string& value = entry.kind == rm::ChangeKind::kInsert ? after[i] : before[i];
      out += name + (value.empty() ? "" : " " + value) + "\n";
    }
    any = true;
  }
  // Only an update can get here, when none of its fields differ, so the entry still has a line
  // under it.
  if (!any) out += "    (no field changed)\n";
  return out;
}

std::vector<std::string> HistoryFormat::CsvHeader() const {
  // Address files get a before and an after column for each field, so with N fields the header has
  // 6 + 2N columns, in the order CsvRow fills them.
  std::vector<std::string> header = {"Time", address_ ? "CustNo" : "Key", "Operation", "Login", "Host", "Program"};
  if (!address_) {
    header.insert(header.end(), {"Before", "After"});
    return header;
  }
  for (const RecordField& f : kShippingAddressFields) {
    header.push_back(std::string(f.name) + " before");
    header.push_back(std::string(f.name) + " after");
  }
  return header;
}

std::vector<std::string> HistoryFormat::CsvRow(const rm::HistoryEntry& entry) const {
  const std::optional<std::string_view> value = Key(entry);
  // In CSV an address key is trimmed and converted by cp437::ToUtf8, whereas Text shows it through
  // Printable.
  const std::string key = !value ? "?" : address_ ? cp437::ToUtf8(Trimmed(*value)) : EscapedBytes(*value);
  std::vector<std::string> row = {UtcTime(entry.time), key, std::string(rm::ChangeKindName(entry.kind)),
                                  Marked(entry.login, entry.cut.login), Marked(entry.host, entry.cut.host),
                                  Marked(entry.program, entry.cut.program)};
  if (!address_) {
    row.push_back(Marked(EscapedBytes(entry.before), entry.cut.before));
    row.push_back(Marked(EscapedBytes(entry.after), entry.cut.after));
    return row;
  }
  const std::vector<std::string> before = Fields(entry.before, entry.cut.before, AddressToCsv),
                                 after = Fields(entry.after, entry.cut.after, AddressToCsv);
  for (std::size_t i = 0; i < kShippingAddressFields.size(); ++i) {
    row.push_back(before[i]);
    row.push_back(after[i]);
  }
  return row;
}

}  // namespace rmutil

// The change history of a keyed file: every completed Insert, Update and
// Delete leaves an entry, written by the store in the same transaction as the
// change, so that a change and its entry exist together or not at all. A
// depot asks it "who changed this customer's address, when, and what was it
// before?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace rm {

// Who makes the changes of a record manager, handed to it when it is made:
// the program ("NA", "rmutil import-csv") and the station. No environment
// variable enters it; anyone can set those.
struct ChangeAuthor {
  std::string program;
  std::string login;  // the effective user's name, or the uid when it has none
  std::string host;
};

// This station (effective user, host name) running `program`.
ChangeAuthor ThisStation(std::string program);
// The same with the login left empty, for the stores to fill in with
// FillInLogin when they first write a change: a process's first look into the
// password database is a good part of a program's start, and a station that
// only reads never needs it.
ChangeAuthor ThisStationLoginLater(std::string program);
// Gives an author whose login was left empty this station's, as ThisStation
// would have; any other author stays as it is.
void FillInLogin(ChangeAuthor& author);

enum class ChangeKind { kInsert = 1, kUpdate = 2, kDelete = 3 };

// "insert", "update", "delete".
std::string_view ChangeKindName(ChangeKind kind);
// The kind of a name that ChangeKindName gives; nothing for any other text.
std::optional<ChangeKind> ChangeKindFromName(std::string_view name);

// The most of an author's name (login, host, program) that a read of the
// history hands out: far more than any system's names take, so that only
// what someone wrote into a history table by hand is ever cut.
inline constexpr std::size_t kHistoryTextBytes = 256;

struct HistoryEntry {
  std::int64_t sequence = 0;  // orders the entries of a file, oldest first
  std::int64_t time = 0;      // seconds since 1970-01-01 00:00:00 UTC
  ChangeKind kind = ChangeKind::kInsert;
  std::string login, host, program;
  // The record before and after the change, byte for byte; empty where there
  // is none (before an insert, after a delete).
  std::string before, after;
  // Which values were longer than a read hands out, and so were cut: a name
  // at kHistoryTextBytes, a record at the file's record length.
  struct Cut {
    bool login = false, host = false, program = false, before = false, after = false;
  } cut;
};

// Which entries to read. An entry is filed under the key-0 value of the
// record it changed: as stored after an insert or update, as it was before a
// delete.
struct HistoryQuery {
  std::optional<std::string> key;  // nothing: the entries of every record
  std::int64_t since = std::numeric_limits<std::int64_t>::min();  // time, inclusive
  std::int64_t after = 0;  // only entries with a later sequence
  std::int64_t most = std::numeric_limits<std::int64_t>::max();  // at most this many entries
};

}  // namespace rm

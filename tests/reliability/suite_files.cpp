/*
 * Builds and checks the files a station works on. The SuiteFiles constructor creates the address
 * file, loads the given records, writes the control file and stores the record count through the
 * same Context that WriteContext writes out. InspectAddressFile reads the address file back
 * through the record manager in both key orders and reports the first inconsistency it finds.
 * ControlCount and ControlDamage work on raw control file bytes. The Script builders turn one add,
 * modify or delete into the key tokens the headless program reads, marking the index of the
 * confirming ENTER.
 */
#include "tests/reliability/suite_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "NA/storage/control_record.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/suite/context_file.h"
#include "record/address_record.h"
#include "tests/reliability/station.h"
#include "tests/support/program_fixture.h"
#include "tests/support/record_station.h"
#include "tests/support/station_files.h"

namespace reliability {

namespace {

std::string Describe(const char* what, int status) { return std::string(what) + " answered " + std::to_string(status); }

}  // namespace

SuiteFiles::SuiteFiles(const std::vector<std::string>& records, const std::string& addressName)
    : addressFile(addressName.empty() ? dir.File("ADDRESS.DAT") : addressName), controlFile(dir.File("CONTROL.DAT")) {
  CreateAddressFile(addressFile);
  // One transaction for them all, as rmutil load does: hundreds of
  // separately durable inserts would take seconds.
  std::unique_ptr<rm::KeyedFileLoad> file;
  if (rm::KeyedFileLoad::Open(addressFile, rm::ThisStation(""), file) != 0 || file->Begin() != 0)
    throw std::runtime_error("cannot open the address file");
  // Any failed insert throws at once. The records are never committed, and construction fails.
  for (const std::string& r : records)
    if (file->Insert(r) != 0) throw std::runtime_error("cannot insert " + r.substr(0, 6));
  if (file->Commit() != 0) throw std::runtime_error("cannot commit the records");
  // Closes the load handle before the control file is written and before any station opens the
  // address file.
  file.reset();
  WriteLetteredControlFile(controlFile);
  suite::SuiteContext ctx = Context();
  // Stores the number of records loaded, so the control record and the address file agree from the
  // start.
  ctx.AddressCount = static_cast<suite::Int>(records.size());
  posix::SystemFileCalls calls;
  std::string why;
  if (!StoreControlRecord(ctx, calls, why)) throw std::runtime_error("cannot write the control record: " + why);
}

suite::SuiteContext SuiteFiles::Context() const {
  suite::SuiteContext ctx = StationContext(addressFile, controlFile);
  ctx.ControlText1 = "C1";
  ctx.ControlText2 = "TEXT2";
  ctx.ControlText3 = "CONTROL TEXT3";
  ctx.ControlText6 = "TEXT6";
  // The zone table entry below is the only one set here; every other field comes from
  // StationContext.
  ctx.TempAddressCount = 3;
  // ZIP prefix 627 lies in zone 3.
  ctx.ZoneTable.values[(8 - 1) * 100 + (3 - 1) * 10 + (7 - 1)] = 3;
  return ctx;
}

std::string SuiteFiles::WriteContext(const std::string& name, const suite::SuiteContext* base) const {
  const std::string path = dir.File(name);
  std::string error;
  if (!suite::WriteContextFile(path, base ? *base : Context(), error)) throw std::runtime_error(error);
  return path;
}

std::vector<std::string> SuiteFiles::Command(const std::string& contextPath) const {
  return {HeadlessPath(), contextPath};
}

FileState InspectAddressFile(const std::string& path) {
  FileState state;
  auto manager = rm::MakeRecordManager();
  // Room beyond the 116 bytes, so that a longer record shows.
  RecordStation h(*manager, 128);
  if (int st = h.Open(path); st != 0) {
    state.problem = Describe("Open", st);
    return state;
  }
  h.key = std::string(64, ' ');
  if (int st = h.Call(rm::kStat); st != 0) {
    state.problem = Describe("Stat", st);
    return state;
  }
  // The Stat count also bounds each scan below.
  const std::uint32_t count = rm::DecodeStat(h.Record()).recordCount;

  std::vector<std::string> byKey[2];
  // Key 0 is scanned first, then key 1; the loop stops after the first problem.
  for (std::int16_t key = 0; key < 2 && state.problem.empty(); ++key) {
    int st = h.Call(rm::kGetFirst, key);
    for (; st == 0; st = h.Call(rm::kGetNext, key)) {
      if (h.length != 116) {
        state.problem = "a record of " + std::to_string(h.length) + " bytes";
        break;
      }
      byKey[key].emplace_back(h.data.data(), 116);
      // A damaged index can lead a scan round in a circle.
      if (byKey[key].size() > count) {
        state.problem = "more records in the order of key " + std::to_string(key) + " than Stat counts";
        break;
      }
    }
    // A scan that ends with any status other than end-of-file is a problem, even when every record
    // it read looked right.
    if (state.problem.empty() && st != rm::kEndOfFile) state.problem = Describe("Get First/Next", st);
  }
  // Closed whether or not a problem was found, before the checks that need no open file.
  h.Call(rm::kClose);
  if (!state.problem.empty()) return state;

  // Key 0, the first six bytes, must rise strictly, so a duplicate such as "    42" followed by "
  // 42" fails here.
  for (std::size_t i = 1; i < byKey[0].size(); ++i)
    if (!(byKey[0][i - 1].substr(0, 6) < byKey[0][i].substr(0, 6)))
      return {"key 0 not unique or out of order at " + byKey[0][i].substr(0, 6), {}};
  // Key 1, six bytes from offset 36, need only not fall, so equal values are allowed.
  for (std::size_t i = 1; i < byKey[1].size(); ++i)
    if (byKey[1][i].substr(36, 6) < byKey[1][i - 1].substr(36, 6))
      return {"key 1 out of order at " + byKey[1][i].substr(36, 6), {}};
  for (const std::string& r : byKey[0]) state.records[r.substr(0, 6)] = r;
  std::map<std::string, std::string> second;
  for (const std::string& r : byKey[1]) second[r.substr(0, 6)] = r;
  // second maps each record found in key-1 order by its key 0. The size check catches duplicates
  // that the map would collapse into one entry.
  if (second != state.records || byKey[1].size() != byKey[0].size())
    return {"key 0 and key 1 hold different records", {}};
  if (count != byKey[0].size())
    return {"Stat counts " + std::to_string(count) + ", the file holds " + std::to_string(byKey[0].size()), {}};

  // The server keeps its own tables sound; what is checked of them is above.
  if (rm::IsServerName(path)) return state;
  sqlite3* db = nullptr;
  std::string verdict;
  // If the open or the prepare fails, verdict stays empty and is reported as "did not run".
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) verdict += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close_v2(db);
  if (verdict != "ok") state.problem = "integrity check: " + (verdict.empty() ? "did not run" : verdict);
  return state;
}

std::optional<int> ControlCount(const std::string& controlBytes) {
  // Needs at least 292 bytes, so that all 8 bytes from offset 284 exist.
  if (controlBytes.size() < 256 + 36) return std::nullopt;
  std::string field = controlBytes.substr(256 + 28, 8);
  // Trailing blanks are cut; leading blanks stay, and stoi skips them. For "      12" all 8
  // characters are used and 12 is returned. For "12 x" only 2 of 4 are used, which gives none.
  field.erase(field.find_last_not_of(' ') + 1);
  try {
    std::size_t used = 0;
    const int value = std::stoi(field, &used);
    if (used != field.size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string ControlDamage(const std::string& before, const std::string& after) {
  if (before.size() != after.size())
    return "the control file went from " + std::to_string(before.size()) + " to " + std::to_string(after.size()) +
           " bytes";
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i] && (i < 256 || i >= 256 + 46)) return "byte " + std::to_string(i) + " changed";
  return "";
}

// A blank is sent as the token SPACE; any other character is sent as itself.
std::string Token(char c) { return c == ' ' ? "SPACE" : std::string(1, c); }

namespace {

void TypeInto(std::vector<std::string>& keys, const std::string& text) {
  for (char c : text) keys.push_back(Token(c));
  // Each typed field is closed with ENTER.
  keys.push_back("ENTER");
}

}  // namespace

std::string RightJustified(const std::string& custNo) {
  // "42" becomes "    42"; a number of six or more characters is returned unchanged.
  return std::string(custNo.size() < 6 ? 6 - custNo.size() : 0, ' ') + custNo;
}

std::string RecordOf(const NewAddress& a) {
  // The abbreviation is the name's first six characters, and the second address line is empty,
  // matching the two ENTERs that AddScript sends.
  return AddressRecord(RightJustified(a.custNo), a.name, a.name.substr(0, 6), a.address1, "", a.city, a.state, a.zip,
                       a.credit);
}

Script AddScript(const NewAddress& a) {
  Script s;
  s.keys.push_back("1");
  TypeInto(s.keys, a.custNo);
  TypeInto(s.keys, a.name);
  s.keys.push_back("ENTER");  // the abbreviation proposed from the name
  TypeInto(s.keys, a.address1);
  s.keys.push_back("ENTER");  // no second address line
  TypeInto(s.keys, a.city);
  TypeInto(s.keys, a.state);
  TypeInto(s.keys, a.zip);
  TypeInto(s.keys, a.credit);
  s.keys.push_back("ESC");  // at the Name again: the entry is complete
  // Taken before the confirming ENTER is pushed, so keys[confirm] is that ENTER.
  s.confirm = s.keys.size();
  s.keys.push_back("ENTER");
  s.keys.push_back("ESC");  // the next empty form: back to the menu
  s.expected = RecordOf(a);
  return s;
}

Script ModifyScript(const std::string& custNo, const std::string& oldRecord, const std::string& newName) {
  Script s;
  s.keys.push_back("2");
  TypeInto(s.keys, custNo);
  TypeInto(s.keys, newName);
  s.keys.push_back("ESC");  // in the Abbrev. Name: the entry is complete
  s.confirm = s.keys.size();
  s.keys.push_back("ENTER");
  s.keys.push_back("ESC");
  // Typing overwrites the stored name from its first character on.
  s.expected = oldRecord;
  // Only as many bytes as the name has, up to 30, are replaced from offset 6. A 10-character name
  // overwrites bytes 6 to 15 and keeps the rest of the stored name.
  s.expected.replace(6, std::min<std::size_t>(newName.size(), 30), newName.substr(0, 30));
  return s;
}

Script DeleteScript(const std::string& custNo) {
  Script s;
  s.keys.push_back("4");
  TypeInto(s.keys, custNo);
  // The confirmation follows the customer number directly; expected stays empty because nothing
  // remains after a delete.
  s.confirm = s.keys.size();
  s.keys.push_back("ENTER");
  s.keys.push_back("ESC");
  return s;
}

}  // namespace reliability

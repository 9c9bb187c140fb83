// The files a station works on, made and inspected as another program of the
// suite would: the address file through the record manager, the control file
// byte by byte, the context through the suite's reader and writer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/suite/suite_context.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace reliability {

// A folder with an address file and a control file of four records, whose
// record 3 carries the count of the records on file. With `addressName`, the
// address file is that keyed file (a keyed file on a server, say) rather
// than one in the folder.
struct SuiteFiles {
  explicit SuiteFiles(const std::vector<std::string>& records = {}, const std::string& addressName = "");

  // A context file for one station over these files; `name` is its file name
  // in the folder. ZIP prefix 627 is in the zone table.
  std::string WriteContext(const std::string& name, const suite::SuiteContext* base = nullptr) const;
  suite::SuiteContext Context() const;
  // The headless program's command line for a context file.
  std::vector<std::string> Command(const std::string& contextPath) const;
  std::string ErrorFile(const std::string& name) const { return dir.File(name + ".stderr"); }

  TempDir dir;
  std::string addressFile;
  std::string controlFile;
};

// What the address file holds, read the way the programs read it.
struct FileState {
  std::string problem;  // empty when the file is sound
  std::map<std::string, std::string> records;  // by key 0
};

// Opens the file with the record manager, reads every record in the order of
// key 0 and of key 1, compares both with each other and with the Stat count,
// then runs SQLite's integrity check on it (a file of the embedded store). A sound file: it opens, every
// record is 116 bytes, key 0 is unique and ascending, key 1 ascending, both
// orders hold the same records, the count is theirs, and the check says ok.
FileState InspectAddressFile(const std::string& path);

using ::ReadBytes;
// AddressCount as record 3 of the control file holds it; none when the field
// is not a number.
std::optional<int> ControlCount(const std::string& controlBytes);
// Empty when `after` differs from `before` only in the seven fields of
// record 3 (its first 46 bytes); else what differs.
std::string ControlDamage(const std::string& before, const std::string& after);

// A key token for one typed character.
std::string Token(char c);

// Keys from the main menu through one change and back to the main menu, with
// the index of the ENTER that confirms the change.
struct Script {
  std::vector<std::string> keys;
  std::size_t confirm = 0;
  std::string expected;  // the record after the change ("" after a delete)
};

struct NewAddress {
  std::string custNo;  // as typed: digits, stored right-justified
  std::string name, address1, city, state, zip, credit;
};

std::string RightJustified(const std::string& custNo);
// The record an add of `a` stores.
std::string RecordOf(const NewAddress& a);
Script AddScript(const NewAddress& a);
// Types a name of exactly 30 characters over the stored one.
Script ModifyScript(const std::string& custNo, const std::string& oldRecord, const std::string& newName);
Script DeleteScript(const std::string& custNo);

}  // namespace reliability

// A whole program on the scripted terminal, over a real address file and a
// real control file in a temporary folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "NA/na_state.h"
#include "platform/posix/file_calls.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/systemlog/system_log.h"
#include "tests/support/failing_record_manager.h"
#include "tests/support/scripted_terminal.h"
#include "tests/support/temp_dir.h"

// A 116-byte address record from its nine fields, each padded or cut.
std::string AddressRecord(const std::string& custNo, const std::string& name = "", const std::string& abbrev = "",
                          const std::string& address1 = "", const std::string& address2 = "",
                          const std::string& city = "", const std::string& state = "", const std::string& zip = "",
                          const std::string& credit = "");

class ProgramFixture {
 public:
  ProgramFixture();

  // Inserts records into the address file, as another program would.
  void AddRecords(const std::vector<std::string>& records);
  // Every record on file, in the order of key `key`.
  std::vector<std::string> Records(int key = 0);
  std::string ControlFileBytes() const;

  // Makes the program on `ctx` (a copy) and runs it from start-up until it
  // transfers; answers the program it transfers to, or "" when the key script
  // ran out first (the program's state stays for the test to look at).
  std::string Start();
  NaState& State() { return *na; }
  std::string ScreenText() const { return term::ScreenText(screen); }
  std::string Row(int r) const { return screen.RowText(r); }
  // Row `r` without its trailing blanks, to compare a whole row at once.
  std::string Line(int r) const {
    const std::string row = Row(r);
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }

  TempDir dir;
  std::string addressFile;
  std::string controlFile;
  suite::SuiteContext ctx;
  std::unique_ptr<rm::RecordManager> manager = rm::MakeRecordManager(rm::ThisStationLoginLater("NA"));
  FailingRecordManager failing{*manager};
  term::TextScreen screen;
  term::ScriptedTerminal terminal{screen};
  // What the program logs of a transfer to ST.
  systemlog::KeptLog log;
  std::unique_ptr<NaState> na;
  // When set, the control record is written through these calls.
  posix::FileCalls* controlFileCalls = nullptr;
};

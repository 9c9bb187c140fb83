// The program's state: the suite context, the console, the address file and
// the working fields that the procedures share. One object holds it all, so a
// test can make a whole program on a scripted terminal and real files.
#pragma once

#include <cstdint>
#include <string>

#include "NA/storage/address_file.h"
#include "console/console.h"
#include "platform/posix/file_calls.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/suite/suite_context.h"
#include "platform/systemlog/system_log.h"
#include "screen/text_screen_helpers.h"

struct NaState {
  // `log` is where a transfer to ST is logged: the system's log in the
  // program, one the test reads in a test.
  NaState(suite::SuiteContext context, term::TextScreen& screen, term::TerminalBackend& backend,
          rm::RecordManager* manager, systemlog::SystemLog& log)
      : ctx(std::move(context)), recordManager(manager), con(screen, backend), screenHelpers(screen), systemLog(log) {}
  NaState(const NaState&) = delete;
  NaState& operator=(const NaState&) = delete;

  suite::SuiteContext ctx;
  rm::RecordManager* recordManager;
  Console con;
  screen::TextScreenHelpers screenHelpers;

  // The one working copy of an address. What a step finds out (a number on
  // file, an entry missing, a ZIP to edit again) it returns to its caller.
  WorkingAddress CurrentAddress;
  // The mask handed to the field editor.
  std::string EditMaskText;
  // The lookup window's side of F10.
  std::int16_t LookupResult = 0;
  std::string LookupCustNo;

  AddressFile addressFile{ctx, recordManager, CurrentAddress};

  // The calls through which the control record is written; a test may put
  // failing ones in their place.
  posix::SystemFileCalls systemFileCalls;
  posix::FileCalls* controlFileCalls = &systemFileCalls;
  // Why the control record's last write failed, for the log.
  std::string controlFileRefusal;

  systemlog::SystemLog& systemLog;
};

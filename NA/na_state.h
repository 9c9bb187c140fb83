// The program's state: the suite context, the console, the address file and
// the working fields that the procedures share. One object holds it all, so a
// test can make a whole program on a scripted terminal and real files.
#pragma once

#include <cstdint>
#include <string>

#include "NA/console/console.h"
#include "NA/shell/menu_state.h"
#include "NA/storage/address_file.h"
#include "platform/posix/file_calls.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/suite/suite_context.h"
#include "screen/text_screen_helpers.h"

struct NaState {
  NaState(suite::SuiteContext context, term::TextScreen& screen, term::TerminalBackend& backend,
          rm::RecordManager* manager)
      : ctx(std::move(context)), recordManager(manager), con(screen, backend), screenHelpers(screen) {}
  NaState(const NaState&) = delete;
  NaState& operator=(const NaState&) = delete;

  suite::SuiteContext ctx;
  rm::RecordManager* recordManager;
  Console con;
  screen::TextScreenHelpers screenHelpers;
  MenuState menu;

  // The one working copy of an address, and the flags that the operations set;
  // each flag is set to 0 by the caller before the call that may set it.
  WorkingAddress CurrentAddress;
  int RecordFound = 0;
  int InputMissing = 0;
  // The mask handed to the field editor.
  std::string EditMaskText;
  // Set when the operator asks to edit the ZIP code again.
  int ZipReedit = 0;
  // The lookup window's side of F10.
  std::int16_t LookupResult = 0;
  std::string LookupCustNo;

  AddressFile addressFile{ctx, recordManager, CurrentAddress, RecordFound};

  // The calls through which the control record is written; a test may put
  // failing ones in their place.
  posix::SystemFileCalls systemFileCalls;
  posix::FileCalls* controlFileCalls = &systemFileCalls;
};

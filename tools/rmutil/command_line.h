// The command line of rmutil, read into what each command needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/recordmanager/file_definition.h"

namespace rmutil {

struct CommandLine {
  std::string command;  // create, stat, load, dump, import-csv, export-csv, check, backup, copy, history
  std::string file;     // the keyed file
  std::optional<std::string> input;     // load, import-csv: absent = standard input
  int key = 0;                          // dump, export-csv
  bool keepCase = false;                // import-csv: a to z stay as given
  rm::FileDefinition definition;        // create
  std::optional<std::string> context;   // check --context
  std::optional<std::string> control;   // check --control
  bool csv = false;                     // check --csv
  std::string destination;              // backup
  std::string output;                   // copy: the keyed file to copy into
  std::vector<std::string> keys;        // history: the customer numbers (key-0 values)
  std::optional<std::int64_t> since;    // history --since, seconds since 1970 (UTC)
  std::optional<std::int64_t> pruneBefore;  // history --prune-before, the same
  std::optional<bool> progress;         // --progress (true), --quiet (false); else when stderr is a terminal
};

// Arguments that begin with "--" are options, in any place after the command,
// up to a "--" of its own: everything after that is a name. What each command
// takes is in its entry of the command table (command_table.h). Throws
// UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace rmutil

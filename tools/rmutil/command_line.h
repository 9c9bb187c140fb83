// The command line of rmutil, read into what each command needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/recordmanager/file_definition.h"

namespace rmutil {

extern const char* const kUsage;

struct CommandLine {
  std::string command;  // create, stat, load, dump, import-csv, export-csv
  std::string file;     // the keyed file
  std::optional<std::string> input;     // load, import-csv: absent = standard input
  int key = 0;                          // dump, export-csv
  rm::FileDefinition definition;        // create
  std::string output;                   // copy: the keyed file to copy into
};

// Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace rmutil

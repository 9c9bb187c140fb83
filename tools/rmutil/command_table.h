// rmutil's commands, each listed once: its name, its usage lines, its help,
// the options it takes and the names it takes after FILE, the checks once its
// line is read, and the function that does it. The parser (command_line.cpp),
// the usage and help texts (command_help.cpp) and main's dispatch all read
// this table; a new command or option is one entry here (and one line of the
// bash completion, packaging/rmutil.bash-completion, which a test compares
// with the help).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/rmutil/command_line.h"

namespace rmutil {

// One line of a command's usage: "rmutil dump FILE [--key N]", and what the
// general usage says beside it (a "\n" in it starts a line of its own).
struct UsageLine {
  std::string_view syntax;
  std::string_view summary;
};

// A command line while it is read: what the command gets, and what its checks
// at the end still need.
struct LineBeingRead {
  CommandLine line;
  std::optional<int> recordLength;  // create --record-length
};

struct OptionRule {
  std::string_view name;  // "--key"; empty: no option
  bool takesValue;        // the next argument is its value, whatever it is
  bool once;              // given again, it is an unexpected argument
  void (*take)(LineBeingRead& read, const std::string& value);  // throws UsageError
};

struct Command {
  std::string_view name;
  std::array<UsageLine, 2> usage;  // an empty syntax: no second line
  std::string_view details;        // the help after the usage: what it does, its options
  std::array<OptionRule, 3> options;
  // Takes an argument that is not an option after FILE; false when the
  // command has no place for it.
  bool (*takeName)(CommandLine& line, const std::string& name);
  // The checks once every argument is read; throws UsageError.
  void (*finish)(LineBeingRead& read);
  // Does the command; the exit status when it did not fail. Throws Failure.
  int (*run)(const CommandLine& line);
};

// Every command, in the order the usage lists them.
std::span<const Command> Commands();
const Command* FindCommand(std::string_view name);

// The options of every command: --progress, --quiet.
bool TakeCommonOption(CommandLine& line, const std::string& option);

}  // namespace rmutil

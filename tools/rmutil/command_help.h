// rmutil's usage and help texts, made from the command table: the general
// usage lists every command's usage lines; `rmutil help COMMAND` and `rmutil
// COMMAND --help` print one command's usage and help.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rmutil {

// The general usage, as --help prints it and wrong usage ends with.
const std::string& UsageText();

// Answers what asks for help or the version instead of work: --help, -h,
// --version, `help [COMMAND]` and `COMMAND ... --help` (before a "--").
// Prints the answer and gives the exit status (0; 2 for help on a command
// that does not exist); nothing when the arguments ask for none of these.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args);

}  // namespace rmutil

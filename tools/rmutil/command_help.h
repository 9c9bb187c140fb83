// rmutil's usage and help texts, made from the command table: the general
// usage lists every command's usage lines; `rmutil help COMMAND` and `rmutil
// COMMAND --help` print one command's usage and help.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rmutil {

// The general usage, as --help prints it.
const std::string& UsageText();

// Wrong use, told as git and coreutils tell it: one line saying what is wrong
// and a hint to the help, on standard error, rather than the whole usage,
// which would push the line that matters off the screen. The exit status, 2.
int WrongUsage(std::string_view problem);

// Answers what asks for help or the version instead of work: --version,
// `help [COMMAND]` (or --help, -h in its place) and `COMMAND ... --help`
// (before a "--"). Prints the answer and gives the exit status (0; 2, told
// as WrongUsage tells it, for help on a command that does not exist);
// nothing when the arguments ask for none of these.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args);

}  // namespace rmutil

#include "tools/rmutil/command_help.h"

#include <algorithm>
#include <cstdio>

#include "na_version.h"
#include "tools/rmutil/command_table.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/terminal_text.h"

namespace rmutil {

namespace {

// The general usage after the commands' lines.
constexpr std::string_view kUsageEnd =
    "INPUT and CSV default to standard input. load takes records of exactly the record\n"
    "length, either each followed by one newline or none. load and import-csv insert\n"
    "all records or, on the first bad one, none. import-csv turns a to z into capitals,\n"
    "as typing them does, unless --keep-case. -- ends the options.\n"
    "FILE, FROM and TO are file names, or keyed files on a PostgreSQL server:\n"
    "postgresql://HOST/DATABASE?file=NAME (libpq's parameters apply). copy creates TO,\n"
    "or takes an empty keyed file of the same definition, and copies all or nothing.\n"
    "DATE is YYYY-MM-DD (midnight) or YYYY-MM-DDTHH:MM:SS, in UTC.\n"
    "Long commands show how far they are on standard error when it is a terminal;\n"
    "--progress shows it anyway, --quiet never.\n"
    "rmutil help COMMAND (or rmutil COMMAND --help) tells more; rmutil --version.\n";

// The general usage gives each usage line its summary from this column (from
// 0) on, at least two blanks after the line; a line too long for that has its
// summary below it. A summary's further lines begin in the same column.
constexpr std::size_t kSummaryColumn = 43;

std::string MakeUsageText() {
  std::string text = "usage:\n";
  const std::string indent(kSummaryColumn, ' ');
  for (const Command& command : Commands()) {
    for (const UsageLine& usage : command.usage) {
      if (usage.syntax.empty()) continue;
      std::string line = "  " + std::string(usage.syntax);
      if (line.size() + 2 > kSummaryColumn) {
        text += line + "\n";
        line = indent;
      }
      line.resize(kSummaryColumn, ' ');
      std::string_view summary = usage.summary;
      for (std::size_t end; (end = summary.find('\n')) != std::string_view::npos; summary.remove_prefix(end + 1)) {
        text += line + std::string(summary.substr(0, end)) + "\n";
        line = indent;
      }
      text += line + std::string(summary) + "\n";
    }
  }
  return text += kUsageEnd;
}

constexpr std::string_view kCommonHelp =
    "FILE, FROM and TO are file names, or keyed files on a PostgreSQL server:\n"
    "postgresql://HOST/DATABASE?file=NAME. -- ends the options.\n"
    "  --progress   show how far a long command is on standard error, always\n"
    "  --quiet      never; by default only when standard error is a terminal\n"
    "Exit status: 0 done; 1 failed, with one line on standard error; 2 wrong usage.\n";

void PrintCommandHelp(const Command& command) {
  const char* prefix = "usage: ";
  for (const UsageLine& usage : command.usage) {
    if (usage.syntax.empty()) continue;
    std::printf("%s%.*s\n", prefix, static_cast<int>(usage.syntax.size()), usage.syntax.data());
    prefix = "       ";
  }
  std::printf("\n%.*s\n%.*s", static_cast<int>(command.details.size()), command.details.data(),
              static_cast<int>(kCommonHelp.size()), kCommonHelp.data());
}

}  // namespace

int WrongUsage(std::string_view problem) {
  // The problem quotes the command line, which may hold any byte.
  SayOnStandardError(problem);
  std::fputs("Try 'rmutil --help'.\n", stderr);
  return 2;
}

const std::string& UsageText() {
  static const std::string text = MakeUsageText();
  return text;
}

std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("rmutil %s\n", kNaVersion);
    return 0;
  }
  const bool askHelp = args[0] == "help" || args[0] == "--help" || args[0] == "-h";
  if (askHelp && (args.size() == 1 || (args.size() == 2 && args[1] == "--help"))) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (args[0] == "--version") return WrongUsage("--version takes no arguments");
  // `rmutil --help COMMAND` asks what `rmutil help COMMAND` does.
  if (askHelp) {
    if (args.size() != 2) return WrongUsage("help takes one command, such as 'help create'");
    const Command* command = FindCommand(args[1]);
    if (command == nullptr) return WrongUsage("unknown command " + Quoted(args[1]));
    PrintCommandHelp(*command);
    return 0;
  }
  if (const Command* command = FindCommand(args[0])) {
    const auto end = std::find(args.begin(), args.end(), "--");
    if (std::find(args.begin() + 1, end, "--help") != end) {
      PrintCommandHelp(*command);
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace rmutil

#include "tools/rmutil/command_line.h"

#include <set>

#include "tools/rmutil/command_table.h"
#include "tools/rmutil/failure.h"

namespace rmutil {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("no command given");
  const Command* command = FindCommand(args[0]);
  if (command == nullptr) throw UsageError("unknown command \"" + args[0] + "\"");
  LineBeingRead read;
  CommandLine& line = read.line;
  line.command = args[0];
  bool fileGiven = false;
  bool optionsEnded = false;
  std::set<std::string_view> given;  // the options that may come only once
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || !a.starts_with("--")) {
      if (!fileGiven) {
        line.file = a;
        fileGiven = true;
        continue;
      }
      if (command->takeName != nullptr && command->takeName(line, a)) continue;
    } else if (a == "--") {
      optionsEnded = true;
      continue;
    } else if (TakeCommonOption(line, a)) {
      continue;
    } else {
      const bool hasValue = i + 1 < args.size();
      const OptionRule* rule = nullptr;
      for (const OptionRule& r : command->options)
        if (!r.name.empty() && r.name == a) rule = &r;
      if (rule != nullptr && (hasValue || !rule->takesValue) && !(rule->once && given.contains(rule->name))) {
        given.insert(rule->name);
        rule->take(read, rule->takesValue ? args[++i] : std::string());
        continue;
      }
    }
    throw UsageError("unexpected argument \"" + a + "\" for " + line.command);
  }
  if (!fileGiven) throw UsageError(line.command + " needs a FILE");
  command->finish(read);
  return line;
}

}  // namespace rmutil

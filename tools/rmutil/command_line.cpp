#include "tools/rmutil/command_line.h"

#include <algorithm>
#include <set>

#include "tools/rmutil/command_table.h"
#include "tools/rmutil/failure.h"

namespace rmutil {
namespace {

// An option that is no option of `command`: when another command has it, say
// so, since that is the likelier slip than a misspelling.
UsageError NotAnOptionOf(const Command& command, const std::string& option) {
  for (const Command& other : Commands())
    for (const OptionRule& rule : other.options)
      if (!rule.name.empty() && rule.name == option)
        return UsageError(std::string(command.name) + " has no option " + Quoted(option));
  return UsageError("unknown option " + Quoted(option));
}

// What the command line lacks when not even FILE is given: the names that
// the command's usage requires ("FILE", "FROM and TO").
UsageError NoNames(const Command& command) {
  std::vector<std::string_view> names;
  std::string_view syntax = command.usage[0].syntax;
  while (!syntax.empty()) {
    const std::size_t end = std::min(syntax.find(' '), syntax.size());
    const std::string_view word = syntax.substr(0, end);
    if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos)
      names.push_back(word);
    syntax.remove_prefix(std::min(end + 1, syntax.size()));
  }
  std::string needs = names.size() == 1 ? "a " + std::string(names[0]) : std::string();
  for (std::size_t i = 0; names.size() > 1 && i < names.size(); ++i)
    needs += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
  return UsageError(std::string(command.name) + " needs " + needs);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("no command given");
  const Command* command = FindCommand(args[0]);
  if (command == nullptr) {
    if (args[0].starts_with("-")) throw UsageError("unknown option " + Quoted(args[0]));
    throw UsageError("unknown command " + Quoted(args[0]));
  }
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
      throw UsageError("extra argument " + Quoted(a) + " for " + line.command);
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (TakeCommonOption(line, a)) continue;
    const OptionRule* rule = nullptr;
    for (const OptionRule& r : command->options)
      if (!r.name.empty() && r.name == a) rule = &r;
    if (rule == nullptr) throw NotAnOptionOf(*command, a);
    if (rule->once && given.contains(rule->name)) throw UsageError("option " + Quoted(a) + " given more than once");
    if (rule->takesValue && i + 1 == args.size()) throw UsageError("option " + Quoted(a) + " needs a value");
    given.insert(rule->name);
    rule->take(read, rule->takesValue ? args[++i] : std::string());
  }
  if (!fileGiven) throw NoNames(*command);
  command->finish(read);
  return line;
}

}  // namespace rmutil

// rmutil: the keyed-file utility. Creates keyed files, shows their
// definition, and moves records in and out of them.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/recordmanager/keyed_file_tools.h"
#include "tools/rmutil/command_help.h"
#include "tools/rmutil/command_line.h"
#include "tools/rmutil/command_table.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/file_names.h"
#include "tools/rmutil/progress.h"
#include "tools/rmutil/stop_signals.h"
#include "tools/rmutil/terminal_text.h"

namespace {

// A message with every password of the command line's names masked: a
// server name may carry one, and so may a name rmutil takes for a file's
// (a scheme in capitals); messages end up in logs. Where the message
// quotes the name whole, the name as people see it; where it quotes a
// password alone (libpq's words for a name it cannot read), "***".
std::string Masked(std::string message, const std::vector<std::string>& args) {
  for (const std::string& name : args) {
    const std::string shown = rm::NameForPeople(name);
    if (shown == name) continue;
    for (std::size_t at = 0; (at = message.find(name, at)) != std::string::npos; at += shown.size())
      message.replace(at, name.size(), shown);
    message = rm::WithoutPasswordsOf(name, std::move(message));
  }
  return message;
}

// A message quotes what came from outside (a server's words, a file's name,
// a value of the input): shown safe, it cannot act on the terminal.
void Complain(const std::string& message, const std::vector<std::string>& args) {
  rmutil::SayOnStandardError(Masked(message, args));
}

// The process's own arguments, which every user of the machine reads (ps,
// /proc/PID/cmdline), with each password of a name overwritten in place
// once the arguments are copied: the name as people see it, cut to the
// argument's length, and NULs after it. What ps showed before this runs
// cannot be taken back: a password file or a service file keeps it out of
// the arguments altogether.
void BlankPasswordsInProcessArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::size_t length = std::strlen(argv[i]);
    const std::string shown = rm::NameForPeople(std::string_view(argv[i], length));
    if (shown == std::string_view(argv[i], length)) continue;
    const std::size_t kept = std::min(shown.size(), length);
    std::memcpy(argv[i], shown.data(), kept);
    std::memset(argv[i] + kept, 0, length - kept);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rmutil;
  const std::vector<std::string> args(argv + 1, argv + argc);
  BlankPasswordsInProcessArguments(argc, argv);
  if (const std::optional<int> status = AnswerHelpOrVersion(args)) return *status;
  try {
    const CommandLine line = WithNamesChecked(ParseCommandLine(args));
    if (line.progress) SetProgressMode(*line.progress ? ProgressMode::kOn : ProgressMode::kOff);
    HandleStopSignals();
    // The record manager returns only "file not found" for a server name
    // that names no keyed file; say what is wrong with it.
    for (const std::string& name : {line.file, line.output}) {
      if (!rm::IsServerName(name)) continue;
      if (const std::string problem = rm::ServerNameProblem(name); !problem.empty())
        throw Failure(rm::NameForPeople(name) + ": " + problem);
      // Nor does it say why the server store module did not load.
      if (const std::string& problem = rm::LoadServerStore(); !problem.empty())
        throw Failure(rm::NameForPeople(name) + ": " + problem);
    }
    return FindCommand(line.command)->run(line);
  } catch (const UsageError& e) {
    return WrongUsage(Masked(e.what(), args));
  } catch (const Failures& e) {
    for (const std::string& message : e.lines) Complain(message, args);
    return 1;
  } catch (const std::exception& e) {
    Complain(e.what(), args);
    return 1;
  }
}

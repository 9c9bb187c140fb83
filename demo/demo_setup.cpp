// demo-setup [--force] DIR [TEMPORARY_ADDRESSES [ADDRESS_FILE_NAME]]: writes
// the demo suite's context file and control file into DIR; the context names
// the address file ADDRESS_FILE_NAME (addresses.dat when absent), which is
// rmutil's business (demo/run.sh, demo/run-pg.sh).
#include <charconv>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "demo/demo_data.h"
#include "demo/help_version.h"
#include "demo/shown_text.h"
#include "platform/suite/atomic_file.h"
#include "platform/suite/context_file.h"

// The highest temporary customer number ("* " and digits) in the demo's
// addresses (demo/addresses.csv), counted by the build: the suite numbers new
// temporary addresses on from it.
#ifndef DEMO_TEMPORARY_ADDRESSES
#error "the build gives DEMO_TEMPORARY_ADDRESSES"
#endif

namespace {

#define DEMO_TEXT(x) #x
#define DEMO_NUMBER(x) DEMO_TEXT(x)

constexpr std::string_view kUsage =
    "usage: demo-setup [--force] DIR [TEMPORARY_ADDRESSES [ADDRESS_FILE_NAME]]\n"
    "Writes the demo suite's context file (DIR/suite-context.json) and control file\n"
    "(DIR/control.dat). TEMPORARY_ADDRESSES (0 to 999) is the number of temporary\n"
    "addresses already on file (default " DEMO_NUMBER(DEMO_TEMPORARY_ADDRESSES) ", as in the demo's addresses). The\n"
    "context names the address file ADDRESS_FILE_NAME (default addresses.dat), which\n"
    "rmutil creates.\n"
    "  --force   write over a context or control file that is already there (by\n"
    "            default neither is touched when one is)\n";

// Wrong use: what is wrong and where the help is, not the whole usage.
int WrongUsage(const std::string& problem) {
  std::cerr << "demo-setup: " << demo::ShownUtf8(problem) << "\nTry 'demo-setup --help'.\n";
  return 2;
}

// Something is at `path`, a link that leads nowhere included. What cannot
// be looked at is left to the write to report.
bool Taken(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = demo::AnswerHelpOrVersion(argc, argv, "demo-setup", kUsage, true))
    return *status;
  bool force = false;
  bool optionsEnded = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--force") {
      force = true;
    } else if (!optionsEnded && arg.starts_with("--")) {
      return WrongUsage("unknown option '" + arg + "'");
    } else {
      names.push_back(arg);
    }
  }
  if (names.empty()) return WrongUsage("no DIR given");
  if (names.size() > 3) return WrongUsage("extra argument '" + names[3] + "'");
  int temporary = DEMO_TEMPORARY_ADDRESSES;
  if (names.size() >= 2) {
    const std::string_view text = names[1];
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), temporary);
    if (ec != std::errc() || end != text.data() + text.size() || temporary < 0 || temporary > 999)
      return WrongUsage("TEMPORARY_ADDRESSES must be a number from 0 to 999, not '" + names[1] + "'");
  }
  const std::string dir = names[0];
  suite::SuiteContext context = demo::DemoContext(temporary);
  if (names.size() == 3) context.AddressFileName = names[2];
  const std::string contextFile = dir + "/suite-context.json";
  const std::string controlFile = dir + "/" + context.ControlFileName;
  // A suite that is there may be in use, its counters moved on by the
  // operators' work: neither file is touched unless that is asked for.
  if (!force)
    for (const std::string& file : {contextFile, controlFile})
      if (Taken(file)) {
        std::cerr << "demo-setup: " << demo::ShownUtf8(file) << " is already there; --force writes over it\n";
        return 1;
      }
  std::string error;
  if (!suite::WriteContextFile(contextFile, context, error) ||
      !suite::WriteFileAtomically(controlFile, demo::ControlFileBytes(context), error)) {
    std::cerr << "demo-setup: " << demo::ShownUtf8(error) << "\n";
    return 1;
  }
  return 0;
}

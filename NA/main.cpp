// NA, the shipping-address maintenance program of the suite.
//
// Started by another program of the suite with the suite context in the
// context file; leaves only by handing the context on to "MN" or "ST".
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "NA/run.h"
#include "na_version.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/safetext/safe_text.h"
#include "platform/suite/context_file.h"
#include "platform/suite/transfer.h"
#include "platform/systemlog/error_stream_log.h"
#include "platform/systemlog/system_log.h"
#include "platform/terminal/curses_terminal.h"

namespace {

constexpr const char* kUsage =
    "usage: NA\n"
    "Maintains the shipping addresses of the suite. NA is started by another program of the\n"
    "suite: it reads the suite context from $SUITE_CONTEXT (default suite-context.json) and\n"
    "leaves by starting $SUITE_DIR/MN, or $SUITE_DIR/ST after a record manager failure.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
      std::printf("NA %s\n", kNaVersion);
      return 0;
    }
    // What is wrong and where the help is, not the whole usage; the
    // argument may hold any byte.
    const std::string problem = argv[1][0] == '-' ? "unknown option '" : "unexpected argument '";
    std::fprintf(stderr, "NA: %s\nTry 'NA --help'.\n", safetext::SafeText(problem + argv[1] + "'").c_str());
    return 2;
  }
  // The user's character set (the terminal's encoding, the glyphs shown) and
  // the language of the system's error messages are all NA takes from the
  // locale: it formats no dates, fractions or sorted text by it, and each
  // category more is a file read at every start.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");

  // Without a valid context nothing is touched, the terminal included.
  std::string error;
  std::optional<suite::SuiteContext> context = suite::ReadContextFile(suite::ContextPath(), error);
  if (!context) {
    // The error names the context file, whose name may hold any byte.
    std::fprintf(stderr, "NA: %s\n", safetext::SafeText(error).c_str());
    return 2;
  }

  std::string next;
  try {
    systemlog::Syslog systemLog("NA");
    auto manager = rm::MakeRecordManager(rm::ThisStationLoginLater("NA"));
    term::TextScreen screen;
    // Nothing a library writes on standard error (libpq's warnings) reaches
    // the screen: it goes to the system log until the terminal is restored.
    std::optional<systemlog::ErrorStreamToLog> errorsToLog(std::in_place, systemLog);
    term::CursesTerminal terminal(screen);
    NaState na(std::move(*context), screen, terminal, manager.get(), systemLog);
    next = RunProgram(na);
    terminal.Shutdown();
    errorsToLog.reset();
    // ST shows only the status (2) of a server name whose store did not
    // load; the reason goes to the restored terminal's error stream.
    if (next == "ST" && rm::IsServerName(na.ctx.AddressFileName) && !rm::LoadServerStore().empty())
      std::fprintf(stderr, "NA: %s\n", rm::LoadServerStore().c_str());
    context = std::move(na.ctx);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "NA: %s\n", safetext::SafeText(e.what()).c_str());
    return 1;
  }
  suite::TransferTo(next == "ST" ? suite::Program::ST : suite::Program::MN, *context);
}

// ST: the demo suite's status program. NA hands over to it when the record
// manager fails; it shows where and with which status, and returns to MN.
#include <iostream>
#include <string>

#include "demo/help_version.h"
#include "demo/line_input.h"
#include "demo/shown_text.h"
#include "demo/wrapped_lines.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/suite/context_file.h"
#include "platform/suite/transfer.h"

namespace {

constexpr std::string_view kUsage =
    "usage: ST\n"
    "The demo suite's stand-in for the suite's status program: shows the ErrorLocation and\n"
    "FileStatus that the suite context holds, waits for ENTER and starts $SUITE_DIR/MN.\n"
    "The context is $SUITE_CONTEXT (default suite-context.json).\n";

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = demo::AnswerHelpOrVersion(argc, argv, "ST", kUsage, false)) return *status;
  std::string error;
  std::optional<suite::SuiteContext> context = suite::ReadContextFile(suite::ContextPath(), error);
  if (!context) {
    std::cerr << "ST: " << demo::ShownUtf8(error) << "\n";
    return 2;
  }
  // The meaning and the location may be longer than what is left of a line:
  // they go on under themselves, broken between words.
  const std::string status =
      std::to_string(context->FileStatus) + " (" + std::string(rm::StatusMeaning(context->FileStatus)) + ")";
  std::cout << "\nST - status report (demo stand-in)\n"
            << "A program of the suite stopped on a record manager failure.\n"
            << demo::WrappedLines("  ErrorLocation: ", demo::ShownText(context->ErrorLocation))
            << demo::WrappedLines("  FileStatus:    ", status)
            << "Press ENTER to return to the main menu. " << std::flush;
  demo::ReadLine();  // the end of input returns as well
  suite::TransferTo(suite::Program::MN, *context);
}

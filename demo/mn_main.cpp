// MN: the demo suite's main program. It starts NA for the three kinds of work
// that the real main program hands to it, and reports what NA left in the
// context when control comes back.
#include <iostream>
#include <utility>

#include "demo/help_version.h"
#include "demo/line_input.h"
#include "demo/mn.h"
#include "demo/shown_text.h"
#include "demo/today.h"
#include "platform/suite/context_file.h"
#include "platform/suite/transfer.h"

namespace {

using demo::mn::Request;

constexpr std::string_view kUsage =
    "usage: MN\n"
    "The demo suite's stand-in for the suite's main program: a line menu that starts NA to\n"
    "maintain the addresses, to add a given customer's address or a temporary one. It reads\n"
    "the suite context from $SUITE_CONTEXT (default suite-context.json) and starts\n"
    "$SUITE_DIR/NA (default: the folder of MN).\n";

[[noreturn]] void StartNA(suite::SuiteContext& context, Request request, const std::string& customerNo) {
  context.PresetAddMode = request == Request::Add ? 1 : 0;
  context.PresetTempMode = request == Request::TemporaryAdd ? 1 : 0;
  context.PresetCustomerNo = customerNo;
  context.AddCancelled = 0;
  // NA sets ReturnCode 2 when it finishes; anything else on return means it
  // ended through ST.
  context.ReturnCode = 0;
  demo::mn::SetLastRequest(context, request);
  std::cout << "Starting NA...\n";
  suite::TransferTo(suite::Program::NA, context);
}

void ShowMenu(const suite::SuiteContext& context) {
  std::cout << "\n" << demo::ShownText(context.HeaderName) << "   " << demo::ShownText(context.HeaderDate) << "\n"
            << "MN - main menu (demo stand-in)\n"
            << "  1  Maintain shipping addresses\n"
            << "  2  Add the address of a customer number\n"
            << "  3  Add a temporary address\n"
            << "  4  Show the context\n"
            << "  5  Quit\n"
            << "Choice: " << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = demo::AnswerHelpOrVersion(argc, argv, "MN", kUsage, false)) return *status;
  const std::string path = suite::ContextPath();
  std::string error;
  std::optional<suite::SuiteContext> context = suite::ReadContextFile(path, error);
  if (!context) {
    std::cerr << "MN: " << demo::ShownUtf8(error) << "\n";
    return 2;
  }

  // The main program keeps the date on the suite's screens current.
  const std::string today = demo::TodayMmDdYy();
  bool changed = context->HeaderDate != today;
  context->HeaderDate = today;
  changed = demo::mn::ReportReturn(*context, std::cout) || changed;
  // Written at once, so that a raised TempAddressCount lasts even if the
  // operator quits now.
  if (changed && !suite::WriteContextFile(context->file, *context, error)) {
    std::cerr << "MN: " << demo::ShownUtf8(error) << "\n";
    return 1;
  }

  bool pageShown = false;
  for (;;) {
    // Under the context's page the menu would push the page's top off the
    // screen: a short prompt instead, and ENTER brings the menu back.
    if (pageShown)
      std::cout << "Choice (1 to 5, ENTER for the menu): " << std::flush;
    else
      ShowMenu(*context);
    const std::optional<std::string> line = demo::ReadLine();
    if (!line) break;
    const std::string choice = demo::Trim(*line);
    const bool afterPage = std::exchange(pageShown, false);
    if (choice.empty() && afterPage) continue;
    if (choice == "1") {
      StartNA(*context, Request::Maintain, "");
    } else if (choice == "2") {
      std::cout << "Customer number: " << std::flush;
      const std::optional<std::string> typed = demo::ReadLine();
      if (!typed) break;
      std::string problem;
      if (auto number = demo::mn::CustomerNumber(*typed, problem)) StartNA(*context, Request::Add, *number);
      std::cout << problem << "\n";
    } else if (choice == "3") {
      if (auto number = demo::mn::NextTemporaryNumber(*context)) {
        std::cout << "The new temporary address gets the number \"" << *number << "\".\n";
        StartNA(*context, Request::TemporaryAdd, *number);
      }
      std::cout << "The temporary numbers * 1 to * 999 are used up.\n";
    } else if (choice == "4") {
      demo::mn::ShowContext(*context, std::cout);
      pageShown = true;
    } else if (choice == "5") {
      return 0;
    } else {
      std::cout << "Please type a number from 1 to 5.\n";
    }
  }
  std::cout << "\n";  // end of input: leave the prompt's line finished
  return 0;
}

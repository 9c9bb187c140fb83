// A stand-in for a program of the suite, started by a transfer in the tests.
// It appends one JSON line to $STANDIN_OUT with what it was given: its
// arguments, $SUITE_CONTEXT, its current directory and the context file's text.
//
// With STANDIN_ACT_AS_NA set it then behaves as the address program does at
// the end of a preset add: ReturnCode 2, AddCancelled from $STANDIN_CANCEL (1
// rejects the add, otherwise one address more), and a transfer back to MN.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/suite/context_file.h"
#include "platform/suite/transfer.h"

int main(int argc, char** argv) {
  const char* out = std::getenv("STANDIN_OUT");
  if (!out) return 3;
  nlohmann::ordered_json record;
  record["argv"] = std::vector<std::string>(argv, argv + argc);
  const char* contextVar = std::getenv("SUITE_CONTEXT");
  record["SUITE_CONTEXT"] = contextVar ? nlohmann::ordered_json(contextVar) : nullptr;
  record["cwd"] = std::filesystem::current_path().string();
  std::ifstream in(suite::ContextPath(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  record["context"] = text.str();
  std::ofstream(out, std::ios::app) << record.dump() << "\n";

  if (!std::getenv("STANDIN_ACT_AS_NA")) return 0;
  std::string error;
  auto context = suite::ReadContextFile(suite::ContextPath(), error);
  if (!context) {
    std::cerr << error << "\n";
    return 2;
  }
  const char* cancel = std::getenv("STANDIN_CANCEL");
  context->AddCancelled = cancel && std::string(cancel) == "1" ? 1 : 0;
  if (context->AddCancelled == 0) ++context->AddressCount;
  context->ReturnCode = 2;
  suite::TransferTo(suite::Program::MN, *context);
}

// The transfers: this program ends only by handing the suite context to another
// suite program, "MN" when the operator is done and "ST" on a failure.
//
// A transfer unwinds the program to its run loop, which returns the name of the
// program to start; main then restores the terminal and hands the context to
// that program (suite::TransferTo). No step of this program follows a transfer.
#pragma once

#include <string>

#include "platform/suite/suite_context.h"

// Thrown by a transfer; caught only by the run loop.
struct TransferRequested {
  std::string program;
};

// ReturnCode 2, then the transfer to "MN".
[[noreturn]] void ExitToMain(suite::SuiteContext& ctx);

// The transfer to "ST". The caller has set ErrorLocation; FileStatus holds the
// status of the last record-manager operation.
[[noreturn]] void FailToStatus(suite::SuiteContext& ctx);

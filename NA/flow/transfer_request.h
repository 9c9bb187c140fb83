// How a run ends: NA leaves only by handing the suite context to another suite
// program, "MN" when the operator is done and "ST" on a failure. A transfer is
// requested from wherever it happens (the storage on a record-manager failure,
// the menu and the activities when the operator leaves) by throwing
// TransferRequested; only the run loop catches it (NA/run.cpp), and main then
// restores the terminal and hands the context on (suite::TransferTo). An
// exception rather than a return value, so that no call deep in a step needs
// a check after it.
#pragma once

#include <string>

#include "platform/suite/suite_context.h"

// Thrown by a transfer; caught only by the run loop.
struct TransferRequested {
  std::string program;
};

// ReturnCode := 2, then the transfer to "MN".
[[noreturn]] void ExitToMain(suite::SuiteContext& ctx);

// The transfer to "ST". The caller has set ErrorLocation; FileStatus holds the
// status of the last record-manager operation.
[[noreturn]] void FailToStatus(suite::SuiteContext& ctx);

// ErrorLocation := `tag`, then the transfer to "ST".
[[noreturn]] void FailToStatus(suite::SuiteContext& ctx, const char* tag);

// For an operation that reports its failure to a caller that must undo a
// step before the transfer: ErrorLocation := `tag` (and FileStatus :=
// `status` when given), and false.
bool NoteFailure(suite::SuiteContext& ctx, const char* tag);
bool NoteFailure(suite::SuiteContext& ctx, const char* tag, int status);

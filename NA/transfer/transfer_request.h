// How a run ends from deep inside a step: a request to transfer to another
// suite program, which unwinds the program to its run loop. The storage
// throws it on a record-manager failure, the shell and the activities when
// the operator leaves; only the run loop catches it (NA/run.cpp), and main then
// restores the terminal and hands the context to that program
// (suite::TransferTo). No step of this program follows a transfer.
#pragma once

#include <string>

#include "platform/suite/suite_context.h"

// Thrown by a transfer; caught only by the run loop.
struct TransferRequested {
  std::string program;
};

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

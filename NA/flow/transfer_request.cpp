#include "NA/flow/transfer_request.h"

// The context goes with a transfer as it stands: main hands it over.

void ExitToMain(suite::SuiteContext& ctx) {
  ctx.ReturnCode = 2;
  throw TransferRequested{"MN"};
}

void FailToStatus(suite::SuiteContext&) { throw TransferRequested{"ST"}; }

void FailToStatus(suite::SuiteContext& ctx, const char* tag) {
  NoteFailure(ctx, tag);
  FailToStatus(ctx);
}

bool NoteFailure(suite::SuiteContext& ctx, const char* tag) {
  ctx.ErrorLocation = tag;
  return false;
}

bool NoteFailure(suite::SuiteContext& ctx, const char* tag, int status) {
  ctx.FileStatus = static_cast<suite::Int>(status);
  return NoteFailure(ctx, tag);
}

#include "NA/shell/transfers.h"

void TransferTo(suite::SuiteContext&, const std::string& program) { throw TransferRequested{program}; }

void ExitToMain(suite::SuiteContext& ctx) {
  ctx.ReturnCode = 2;
  TransferTo(ctx, "MN");
}

void FailToStatus(suite::SuiteContext& ctx) { TransferTo(ctx, "ST"); }

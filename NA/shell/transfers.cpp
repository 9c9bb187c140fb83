#include "NA/shell/transfers.h"

void TransferTo(const std::string& program, suite::SuiteContext&) { throw TransferRequested{program}; }

void ExitToMain(suite::SuiteContext& ctx) {
  ctx.ReturnCode = 2;
  TransferTo("MN", ctx);
}

void FailToStatus(suite::SuiteContext& ctx) { TransferTo("ST", ctx); }

#include "NA/shell/transfers.h"

#include "NA/transfer/transfer_request.h"

// The context goes with the transfer as it stands: main hands it over.
void ExitToMain(suite::SuiteContext& ctx) {
  ctx.ReturnCode = 2;
  throw TransferRequested{"MN"};
}

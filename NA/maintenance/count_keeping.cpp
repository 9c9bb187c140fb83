/*
 * Moves the suite's address count by a delta around an insert or a delete, and takes the count
 * back on file when either the control-record write or the change itself fails.
 */
#include "NA/maintenance/count_keeping.h"

#include "NA/flow/transfer_request.h"
#include "NA/storage/control_record.h"

void ChangeAddressCount(NaState& na, int delta, const std::function<bool()>& change) {
  na.ctx.AddressCount = static_cast<suite::Int>(na.ctx.AddressCount + delta);
  // Because of the &&, a failed control-record write means `change` never runs, so the address
  // file is left untouched.
  if (StoreControlRecord(na.ctx, *na.controlFileCalls, na.controlFileRefusal) && change()) return;

  // The first failure is the one to report, whatever the rewrite does.
  const suite::Text location = na.ctx.ErrorLocation;
  const suite::Int status = na.ctx.FileStatus;
  const std::string refusal = na.controlFileRefusal;
  na.ctx.AddressCount = static_cast<suite::Int>(na.ctx.AddressCount - delta);
  StoreControlRecord(na.ctx, *na.controlFileCalls, na.controlFileRefusal);
  na.ctx.ErrorLocation = location;
  na.ctx.FileStatus = status;
  na.controlFileRefusal = refusal;
  FailToStatus(na.ctx);
}

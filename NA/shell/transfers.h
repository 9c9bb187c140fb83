// The operator's way out: this program ends only by handing the suite context
// to another suite program, "MN" when the operator is done and "ST" on a
// failure (NA/transfer/transfer_request.h, which the storage shares).
#pragma once

#include "platform/suite/suite_context.h"

// ReturnCode 2, then the transfer to "MN".
[[noreturn]] void ExitToMain(suite::SuiteContext& ctx);

// While a call waits for a server (no server takes writes during a failover,
// or an answer is slow to come), rmutil says so once on standard error, so
// that a command that seems to hang tells why; once more only after the
// server has come back and a later call waits again.
#pragma once

#include <string>

#include "platform/recordmanager/record_manager.h"

namespace rmutil {

// The line for the first notice of a wait, without its line end.
std::string WaitMessage(const rm::WaitNotice& notice);

// An observer for each record manager and keyed-file tool rmutil makes,
// which writes that line for the first notice of each of its waits.
rm::WaitObserver WaitsOnStandardError();

}  // namespace rmutil

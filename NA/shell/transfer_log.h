// What the system log keeps of a transfer to ST. ST shows the operator a tag
// and a status; the administrator needs the rest: which file, whose station,
// and the store's own words for its refusal (a host name that does not
// resolve, a certificate refused, a file that is gone), which no status can
// carry.
#pragma once

#include <string>
#include <string_view>

#include "platform/suite/suite_context.h"
#include "platform/systemlog/system_log.h"

// The entry for the transfer to ST that `ctx` is about to make, `refusal`
// being the words for the failure: the program, ErrorLocation, FileStatus
// with its meaning, the name of the file that failed (the control file for
// the control record's tag, else the address file) without any password,
// this station's login and host, and the reason.
std::string TransferToStatusEntry(const suite::SuiteContext& ctx, std::string_view refusal);

// Writes that entry to `log`, its reason the control record's own words for
// the control record's tag (`controlFileRefusal`), else the record manager's
// LastRefusal (`recordManagerRefusal`).
void LogTransferToStatus(const suite::SuiteContext& ctx, std::string_view recordManagerRefusal,
                         std::string_view controlFileRefusal, systemlog::SystemLog& log);

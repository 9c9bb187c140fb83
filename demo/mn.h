// MN, the stand-in for the suite's main program: a plain line-oriented menu
// that starts the address program NA in its three ways and shows what came
// back.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "platform/suite/suite_context.h"

namespace demo::mn {

// What MN last asked NA to do. MN keeps it in the context under a key of its
// own, which NA hands on untouched, so that it knows on its next start that
// control came back and from what.
enum class Request { None, Maintain, Add, TemporaryAdd };

inline constexpr const char* kRequestKey = "MNLastRequest";

Request LastRequest(const suite::SuiteContext& context);
void SetLastRequest(suite::SuiteContext& context, Request request);

// Says what came back from NA after `LastRequest`, raises TempAddressCount
// after a temporary add that was kept, and forgets the request. Returns
// whether the context changed (it did, when there was a request).
bool ReportReturn(suite::SuiteContext& context, std::ostream& out);

// A typed customer number in the form the suite stores it: trimmed, capitals,
// right-justified in six characters, as code page 437. Nothing, with `problem`
// set, when it cannot be one.
std::optional<std::string> CustomerNumber(const std::string& typed, std::string& problem);

// The next temporary number, "* " and TempAddressCount + 1; nothing when the
// temporary numbers (* 1 to * 999) are used up.
std::optional<std::string> NextTemporaryNumber(const suite::SuiteContext& context);

// Every field of the context, one per line, readable; then the other programs'.
void ShowContext(const suite::SuiteContext& context, std::ostream& out);

}  // namespace demo::mn

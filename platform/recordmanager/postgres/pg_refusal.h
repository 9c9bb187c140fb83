// Why the last connection to a server failed, in the server's or libpq's own
// words. The record manager's call can only fail with kIoError; rmutil shows this line
// beside it, so that a refused certificate, a wrong host name or a server
// out of connection slots can be told apart from a server that is down.
#pragma once

#include <string>
#include <string_view>

namespace rm::pg {

// Keeps `message` (libpq's, over several lines) as one line, also as the
// last failure below. Calls come from one thread at a time, as the record
// manager's do.
void NoteRefusal(std::string_view message);
// A connection succeeded: nothing to tell any more.
void ClearRefusal() noexcept;
// The line kept, or empty.
const std::string& LastRefusal() noexcept;

// Why the last call on this thread failed, in the server's or libpq's words
// (a connection refused, a statement's error, a connection lost): noted
// where a failure becomes a status, kept as one line until taken, for the
// record manager's LastRefusal. Taking it forgets it.
void NoteFailure(std::string_view message);
std::string TakeFailure();

// `message` as one line: line breaks and runs of blanks become one blank,
// libpq's "LOCATION:" lines (the server's source file) are left out.
std::string OneLine(std::string_view message);

}  // namespace rm::pg

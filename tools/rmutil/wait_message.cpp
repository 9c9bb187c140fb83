/*
 * Turns a record manager wait notice into one line on standard error. WaitMessage picks the words
 * by what is awaited and which call waits, and the observer from WaitsOnStandardError prints only
 * each wait's first notice.
 */
#include "tools/rmutil/wait_message.h"

#include <cstdio>

namespace rmutil {

std::string WaitMessage(const rm::WaitNotice& notice) {
  if (notice.what == rm::WaitNotice::For::kAnswer) return "rmutil: waiting for the server to answer";
  // A boundSeconds of 30 gives " (up to 30 s)".
  const std::string bound = " (up to " + std::to_string(notice.boundSeconds) + " s)";
  // A reading command (stat, dump, ...) writes nothing: only a change
  // speaks of writes.
  if (notice.call == rm::WaitNotice::Call::kChange) return "rmutil: waiting for a server that takes writes" + bound;
  return "rmutil: waiting to reach the server" + bound;
}

rm::WaitObserver WaitsOnStandardError() {
  // Each observer has its own flag, set by a wait's first notice and cleared when a notice says
  // the wait ended, so that a later wait is told again.
  return [said = false](const rm::WaitNotice& notice) mutable {
    if (notice.ended) {
      said = false;
    } else if (!said) {
      said = true;
      std::fprintf(stderr, "%s\n", WaitMessage(notice).c_str());
    }
  };
}

}  // namespace rmutil

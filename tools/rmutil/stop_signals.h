// What rmutil puts in order when SIGINT (Ctrl-C), SIGTERM or SIGHUP ends it.
// The command still ends at once, by the signal, as any program does: what
// it had begun in a keyed file is undone by the record manager as after any
// end (all or nothing). What is being made beside a keyed file, which the
// record manager cannot undo after the end (a file built in a private
// folder, a new file a copy has not filled yet), goes by
// posix::RemoveOnStop; a progress line left on the terminal by the hook.
#pragma once

namespace rmutil {

// Installs the handlers; main calls it once, before any command.
void HandleStopSignals();

// A function that a stop signal calls before the program ends, after the
// files are removed; it may only do what a signal handler may (write(2)).
// One at a time; nullptr for none.
void SetStopHook(void (*hook)());

}  // namespace rmutil

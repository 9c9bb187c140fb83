// Putting the terminal back on the ways out that skip destructors: a signal
// whose default action ends the process (SIGHUP, SIGTERM, SIGINT, SIGQUIT,
// SIGABRT, SIGPIPE and the rest), an exception that leaves main (no unwinding)
// and exit(). Each writes the terminfo sequences that undo curses' modes and
// restores the saved tty modes; the signal handler calls only write(),
// tcsetattr() and _exit(), which are async-signal-safe. A signal ends the
// process with status 128 + its number, as a shell reports a killed program
// (abort() after std::terminate: 134).
#pragma once

#include <string_view>

namespace term {

// Saves the modes of the terminal on `fd` and installs the handlers. Call before
// curses starts, so that curses sees the signals taken and leaves them alone.
void ArmTerminalRestore(int fd);

// The bytes to write on the way out, once curses has read the terminal's entry.
void SetTerminalResetSequence(std::string_view bytes);

// The normal way out has put the terminal back: the handlers that were there
// before come back.
void DisarmTerminalRestore() noexcept;

// Puts the terminal back now if still armed; then disarmed. Async-signal-safe.
void RestoreTerminalNow() noexcept;

}  // namespace term

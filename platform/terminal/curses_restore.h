// Putting the terminal back on the ways out that skip destructors.
//
// A signal whose default action ends the process (SIGHUP, SIGTERM, SIGINT,
// SIGQUIT, SIGABRT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, the real-time ones and the
// rest) ends the program at once, an exception that leaves main goes to
// std::terminate without unwinding the stack, and exit() runs no destructors of
// local objects. On each of these the terminal is put back as it
// was before curses took it: the terminfo sequences that undo curses' modes are
// written (attributes off, cursor shown, keypad mode off, the normal screen back)
// and the saved tty modes restored. Everything done in the signal handler is
// async-signal-safe: write(), tcsetattr() and _exit(). A signal ends the process
// with status 128 + the signal's number, as a shell reports a killed program;
// SIGABRT too, so that abort() after std::terminate ends with 134.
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

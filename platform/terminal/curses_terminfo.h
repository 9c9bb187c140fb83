// What terminfo says of a terminal, asked before curses takes the terminal
// over: a terminal on which no screen can be shown is then left as it was,
// not a byte written to it (ending curses would send a carriage return on its
// way to the last row) and its modes untouched.
//
// Its own namespace: the terminfo header it is made with declares a `struct
// term`, which cannot live beside the namespace `term`.
#pragma once

namespace terminfo {

enum class Fitness {
  kUnknown,             // terminfo does not know the type
  kNoCursorAddressing,  // a "dumb" or printing terminal
  kFit,
};

// The terminal of type `type` (nullptr: $TERM) whose output is `fd`.
Fitness Probe(const char* type, int fd);

}  // namespace terminfo

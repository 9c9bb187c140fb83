/*
 * Loads the terminal's terminfo entry to learn whether it is known and has cursor addressing, then
 * frees that entry.
 */
#include "platform/terminal/curses_terminfo.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace terminfo {

Fitness Probe(const char* type, int fd) {
  int status = 0;
  if (setupterm(type, fd, &status) != OK) return Fitness::kUnknown;
  const char* cup = tigetstr("cup");
  // An empty "cup" counts as absent.
  const bool placesCursor = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
  del_curterm(cur_term);
  return placesCursor ? Fitness::kFit : Fitness::kNoCursorAddressing;
}

}  // namespace terminfo

// A console on the scripted back end, for tests.
#pragma once

#include "console/console.h"
#include "tests/support/scripted_terminal.h"

struct ConsoleFixture {
  term::TextScreen screen;
  term::ScriptedTerminal terminal{screen};
  Console con{screen, terminal};

  std::string Row(int r) const { return screen.RowText(r); }
  term::Cell At(int r, int c) const { return screen.At(r, c); }
};

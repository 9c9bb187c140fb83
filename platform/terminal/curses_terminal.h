// The terminal back end: shows the text screen in the top-left 80 x 25 of a
// real terminal through ncursesw and reads its keys. At every key wait only the
// cells that changed since the last are handed to curses. A terminal smaller
// than 80 x 25 shows a notice asking to enlarge it until it is large enough.
//
// One session a process: construct it once the program has decided to run (it
// takes the terminal over), after setlocale(LC_CTYPE, ""). Shutdown() gives the
// terminal back before an exec; a signal that ends the process, an exception
// leaving main and exit() give it back too (curses_restore.h).
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <stdexcept>

#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/text_screen.h"

namespace term {

class CursesColours;
class CursesGlyphs;

// The terminal cannot be started (unknown TERM), or has gone away.
struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class CursesTerminal : public TerminalBackend {
 public:
  // The controlling terminal: stdout and stdin, the type from $TERM.
  explicit CursesTerminal(const TextScreen& screen);
  // Another terminal (a pseudo-terminal in a benchmark): output to `out`, input
  // from `in`, of the given terminfo type (nullptr: $TERM).
  CursesTerminal(const TextScreen& screen, std::FILE* out, std::FILE* in, const char* type);
  ~CursesTerminal() override;

  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Gives the terminal back as it was before; later calls do nothing. ReadKey
  // after it throws std::logic_error.
  void Shutdown() noexcept;

  Key ReadKey(bool wait) override;
  void Show() override;
  // Discards what the terminal has buffered and curses has read ahead.
  void FlushTypeAhead() override;
  // Both are the terminal's bell; neither holds the program.
  void Tone(int hertz, int ticks) override;
  void Bell() override;

  static constexpr const char* kEnlargeNotice = "Please enlarge the terminal to at least 80 x 25.";

 private:
  void Present();
  void FillWithScreenBlank();
  void DrawModel();
  void ShowEnlargeNotice(int rows, int columns);
  std::string ResetSequence() const;

  const TextScreen& model_;
  // ncurses' SCREEN, kept opaque so that curses stays out of this header.
  void* session_ = nullptr;
  std::unique_ptr<CursesColours> colours_;
  std::unique_ptr<CursesGlyphs> glyphs_;

  // What the terminal shows; valid only while `shadowValid_`.
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> shown_{};
  bool shadowValid_ = false;
  bool tooSmall_ = false;
  bool fresh_ = true;  // nothing drawn yet
  bool suspendedOnce_ = false;  // see Present
  bool keysReady_ = false;  // see ReadKey
  int cursorShown_ = -1;  // curs_set state last asked for
};

}  // namespace term

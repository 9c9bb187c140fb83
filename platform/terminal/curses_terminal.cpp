#include "platform/terminal/curses_terminal.h"

#include <ncursesw/curses.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/curses_colours.h"
#include "platform/terminal/curses_glyphs.h"
#include "platform/terminal/curses_keys.h"
#include "platform/terminal/curses_restore.h"
#include "platform/terminal/curses_terminfo.h"

namespace term {
namespace {

// curses keeps one set of terminal modes and signal handlers per process.
bool g_sessionOpen = false;

// A terminfo string capability without its padding ("$<5>"), which only tputs
// understands, ready to be written as it is.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (std::string_view s = value; !s.empty();) {
    if (s.starts_with("$<")) {
      auto end = s.find('>');
      if (end != std::string_view::npos) {
        s.remove_prefix(end + 1);
        continue;
      }
    }
    out += s.front();
    s.remove_prefix(1);
  }
  return out;
}

std::optional<CursesInput> ReadInputNow() {
  wtimeout(stdscr, 0);
  wint_t value = 0;
  int status = wget_wch(stdscr, &value);
  if (status == ERR) return std::nullopt;
  return CursesInput{status == KEY_CODE_YES, value};
}

void PushInputBack(CursesInput in) {
  if (in.keyCode) {
    ungetch(static_cast<int>(in.value));
  } else {
    unget_wch(static_cast<wchar_t>(in.value));
  }
}

}  // namespace

CursesTerminal::CursesTerminal(const TextScreen& screen) : CursesTerminal(screen, stdout, stdin, nullptr) {}

CursesTerminal::CursesTerminal(const TextScreen& screen, std::FILE* out, std::FILE* in, const char* type)
    : model_(screen) {
  if (g_sessionOpen) throw std::logic_error("a terminal session is already open");
  const auto unknownType = [type] {
    const char* name = type != nullptr ? type : std::getenv("TERM");
    return TerminalError(std::string("cannot use the terminal of type '") + (name != nullptr ? name : "") + "'");
  };
  // A terminal that cannot show the screen is refused before curses touches it.
  switch (terminfo::Probe(type, fileno(out))) {
    case terminfo::Fitness::kUnknown:
      throw unknownType();
    case terminfo::Fitness::kNoCursorAddressing:
      throw TerminalError("the terminal cannot place its cursor");
    case terminfo::Fitness::kFit:
      break;
  }
  std::fflush(out);
  ArmTerminalRestore(fileno(out));
  session_ = newterm(type, out, in);
  if (session_ == nullptr) {
    DisarmTerminalRestore();
    throw unknownType();
  }
  g_sessionOpen = true;
  try {
    raw();  // Ctrl-C, Ctrl-S, Ctrl-Z reach the program as keys, as on the PC
    noecho();
    nonl();  // ENTER arrives as 13
    intrflush(stdscr, FALSE);
    colours_ = std::make_unique<CursesColours>();
    glyphs_ = std::make_unique<CursesGlyphs>(LocaleIsUtf8());
    SetTerminalResetSequence(ResetSequence());
  } catch (...) {
    Shutdown();
    throw;
  }
}

CursesTerminal::~CursesTerminal() { Shutdown(); }

void CursesTerminal::Shutdown() noexcept {
  if (session_ == nullptr) return;
  endwin();
  delscreen(static_cast<SCREEN*>(session_));
  session_ = nullptr;
  g_sessionOpen = false;
  DisarmTerminalRestore();
}

std::string CursesTerminal::ResetSequence() const {
  std::string out = Capability("sgr0") + Capability("cnorm") + Capability("rmkx");
  std::string normalScreen = Capability("rmcup");
  // Without a second screen to leave, the shell's prompt would land mid-screen.
  out += normalScreen.empty() ? std::string("\r\n") : normalScreen;
  return out;
}

Key CursesTerminal::ReadKey(bool wait) {
  if (session_ == nullptr) throw std::logic_error("the terminal session has been shut down");
  const CursesInputSource more{ReadInputNow, PushInputBack};
  for (;;) {
    Present();
    if (!keysReady_) {
      // The key table is needed only to read a key: built after the first
      // screen has gone out, it does not hold the screen back.
      keypad(stdscr, TRUE);
      set_escdelay(EscapeDelayMs(std::getenv("ESCDELAY")));
      BindKeySequences();
      keysReady_ = true;
    }
    wtimeout(stdscr, wait ? -1 : 0);
    wint_t value = 0;
    errno = 0;
    int status = wget_wch(stdscr, &value);
    if (status == ERR) {
      if (!wait) return Key{};
      if (errno == EINTR) continue;
      throw TerminalError("the terminal has gone away");
    }
    CursesInput in{status == KEY_CODE_YES, value};
    if (in.keyCode && in.value == KEY_RESIZE) {
      // Terminals redraw their own way on resize: repaint everything.
      shadowValid_ = false;
      clearok(curscr, TRUE);
      continue;
    }
    if (tooSmall_) continue;  // keys typed at the notice are dropped
    if (auto key = DecodeKey(in, more)) return *key;
  }
}

void CursesTerminal::Show() {
  if (session_ != nullptr) Present();
}

void CursesTerminal::Present() {
  int rows = 0, columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows < TextScreen::kRows || columns < TextScreen::kColumns) {
    ShowEnlargeNotice(rows, columns);
  } else {
    if (fresh_)
      FillWithScreenBlank();
    else if (tooSmall_ || !shadowValid_)
      werase(stdscr);
    fresh_ = false;
    tooSmall_ = false;
    DrawModel();
    int visible = model_.cursorVisible ? 1 : 0;
    if (visible != cursorShown_) {
      curs_set(visible);
      // A hidden cursor is left where the update ends: no bytes to move it.
      leaveok(stdscr, visible == 0);
      cursorShown_ = visible;
    }
    wmove(stdscr, std::clamp(model_.cursorRow, 1, TextScreen::kRows) - 1,
          std::clamp(model_.cursorCol, 1, TextScreen::kColumns) - 1);
  }
  wnoutrefresh(stdscr);
  if (!suspendedOnce_) {
    // Until curses has once been suspended it flushes its output at every
    // cursor move, so the first screen would reach the terminal in a write
    // per line, drawn by the terminal line by line; suspended just before
    // it, curses sends the whole screen in one write.
    endwin();
    suspendedOnce_ = true;
  }
  doupdate();
}

void CursesTerminal::FillWithScreenBlank() {
  // A window fresh from newterm is blank in curses' default look, which the
  // screen seldom uses. Filled instead with the screen's own blank (its last
  // cell's: a screen's blanks share one look), the first draw hands curses only
  // the other cells, and a terminal that clears in a colour is cleared in that
  // one rather than sent every blank.
  const Cell corner = model_.At(TextScreen::kRows, TextScreen::kColumns);
  if (corner.ch != ' ') return;
  const CursesColours::Rendition look = colours_->For(corner.attr);
  const cchar_t* blank = glyphs_->WideCell(corner.ch, corner.attr, look.attrs, look.pair);
  if (blank == nullptr || wbkgrnd(stdscr, blank) == ERR) return;
  shown_.fill(corner);
  shadowValid_ = true;
}

void CursesTerminal::DrawModel() {
  // The changed cells of a row go to curses in stretches, one call each, which
  // copies them as they are; a byte without a Unicode glyph goes alone.
  std::array<cchar_t, TextScreen::kColumns> stretch;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    int stretchStart = 0;
    int stretchLength = 0;
    auto flush = [&] {
      if (stretchLength > 0) mvwadd_wchnstr(stdscr, r - 1, stretchStart, stretch.data(), stretchLength);
      stretchLength = 0;
    };
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      Cell cell = model_.At(r, c);
      Cell& shown = shown_[static_cast<std::size_t>((r - 1) * TextScreen::kColumns + (c - 1))];
      if (shadowValid_ && cell == shown) {
        flush();
        continue;
      }
      CursesColours::Rendition look = colours_->For(cell.attr);
      if (const cchar_t* wide = glyphs_->WideCell(cell.ch, cell.attr, look.attrs, look.pair)) {
        if (stretchLength == 0) stretchStart = c - 1;
        stretch[static_cast<std::size_t>(stretchLength++)] = *wide;
      } else {
        flush();
        glyphs_->Put(stdscr, r - 1, c - 1, cell.ch, look.attrs, look.pair);
      }
      shown = cell;
    }
    flush();
  }
  shadowValid_ = true;
}

void CursesTerminal::ShowEnlargeNotice(int rows, int columns) {
  tooSmall_ = true;
  shadowValid_ = false;
  fresh_ = false;
  werase(stdscr);
  // The notice's words, wrapped to the width there is.
  std::string_view text = kEnlargeNotice;
  int row = 0;
  while (!text.empty() && row < rows && columns > 0) {
    std::size_t width = static_cast<std::size_t>(columns);
    std::size_t take = text.size();
    if (take > width) {
      take = text.rfind(' ', width);
      if (take == std::string_view::npos || take == 0) take = width;
    }
    mvwaddnstr(stdscr, row++, 0, text.data(), static_cast<int>(take));
    text.remove_prefix(take);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  curs_set(0);
  leaveok(stdscr, TRUE);
  cursorShown_ = 0;
}

void CursesTerminal::FlushTypeAhead() {
  if (session_ != nullptr) flushinp();
}

void CursesTerminal::Tone(int, int) { Bell(); }

void CursesTerminal::Bell() {
  if (session_ != nullptr) beep();
}

}  // namespace term

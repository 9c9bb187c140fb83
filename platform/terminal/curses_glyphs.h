// How a code page 437 byte appears in a terminal.
//
// In a UTF-8 locale every byte shows as its Unicode look-alike. Otherwise the box
// characters use the terminal's line-drawing set (double lines drawn single, the
// only kind it has) and the rest plain ASCII stand-ins: accents dropped, '>' for
// the marker triangle, '^' and 'v' for the arrows, '#' for shades and blocks.
#pragma once

#include <array>
#include <cstdint>

#include <ncursesw/curses.h>

namespace term {

// The stand-in of a byte where Unicode cannot be shown: `acs` is the letter of
// the terminal's line-drawing character (ACS 'q' horizontal, 'x' vertical, 'l'
// 'k' 'm' 'j' the corners, 't' 'u' 'v' 'w' the tees, 'n' the cross) or 0;
// `ascii` is what to show where there is no line drawing either.
struct NarrowGlyph {
  char acs = 0;
  char ascii = ' ';
};
NarrowGlyph NarrowStandIn(std::uint8_t byte);

// True when the locale's character set is UTF-8 (setlocale has been called).
bool LocaleIsUtf8();

// Draws cells; built once curses has started (the line-drawing map is known).
class CursesGlyphs {
 public:
  explicit CursesGlyphs(bool unicode);
  // Draws `byte` at `row`, `col` of `win` in the given attributes and pair.
  void Put(WINDOW* win, int row, int col, std::uint8_t byte, attr_t attrs, short pair) const;

  // The finished cell of a byte in a look, for writing a stretch of a row in one
  // call (mvwadd_wchnstr); nullptr where the byte has no Unicode glyph (Put it).
  // `look` names the look (the screen's attribute byte): cells are built once
  // per byte and look, as the same few fill a whole screen.
  const cchar_t* WideCell(std::uint8_t byte, std::uint8_t look, attr_t attrs, short pair);

 private:
  std::array<wchar_t, 256> wide_{};   // the glyph, or 0 to use narrow_
  std::array<chtype, 256> narrow_{};

  // Built cells, direct-mapped: a collision only builds the cell again.
  struct CachedCell {
    std::uint16_t key = 0;  // look * 256 + byte
    bool built = false;
    cchar_t cell{};
  };
  std::array<CachedCell, 256> cells_{};
};

}  // namespace term

// The 16 PC colours of an attribute byte, as curses shows them.
//
// The PC numbers its colours blue-green-red (1 blue, 4 red), curses red-green-blue
// (1 red, 4 blue), so the numbers are translated. A terminal with 16 colours or
// more shows the bright ones (8-15) as colours 8-15, backgrounds as well as
// foregrounds; one with 8 shows a bright foreground as bold on the base colour and
// a bright background as its base colour, the nearest it has; one with none shows
// plain text, bold for a bright foreground and reverse video where the background
// is the lighter of the two.
#pragma once

#include <array>
#include <cstdint>

#include <ncursesw/curses.h>

namespace term {

struct CellStyle {
  bool coloured = false;  // fg and bg are curses colour numbers
  short fg = 0;
  short bg = 0;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// How an attribute looks on a terminal with `colours` colours (0: none).
CellStyle StyleFor(std::uint8_t attr, int colours);

// Colour pairs, allocated as attributes first appear (init_pair), within the
// terminal's COLOR_PAIRS; when they run out, an attribute falls back to the
// colourless look. Construct once curses has started.
class CursesColours {
 public:
  CursesColours();

  struct Rendition {
    attr_t attrs = A_NORMAL;
    short pair = 0;
  };
  // The curses attributes and colour pair that show `attr`.
  Rendition For(std::uint8_t attr);

 private:
  short PairFor(short fg, short bg);

  int colours_ = 0;
  int maxPairs_ = 0;
  short nextPair_ = 1;  // pair 0 is the terminal's own default: never redefined
  std::array<short, 16 * 16> pairOf_{};  // by fg * 16 + bg; 0 not yet allocated
  std::array<Rendition, 256> renditions_{};
  std::array<bool, 256> known_{};
};

}  // namespace term

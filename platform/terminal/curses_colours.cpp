#include "platform/terminal/curses_colours.h"

namespace term {
namespace {

// PC colour 0-7 to the curses colour of the same look.
constexpr short kCursesOf[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// How light a PC colour looks, for choosing reverse video without colours:
// black, blue, red, magenta, green, brown, cyan, light grey, then the bright ones.
constexpr int kLightness[8] = {0, 1, 4, 6, 2, 3, 5, 7};
int Lightness(int pc) { return (pc & 8) + kLightness[pc & 7]; }

}  // namespace

CellStyle StyleFor(std::uint8_t attr, int colours) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x0F;
  CellStyle s;
  if (colours < 8) {
    s.reverse = Lightness(bg) > Lightness(fg);
    s.bold = fg >= 8;
    return s;
  }
  s.coloured = true;
  // Bold brightens only the foreground, so with 8 colours a bright background
  // can only fall back to its base colour.
  s.bg = static_cast<short>(kCursesOf[bg & 7] + (bg >= 8 && colours >= 16 ? 8 : 0));
  if (fg >= 8 && colours >= 16) {
    s.fg = static_cast<short>(kCursesOf[fg & 7] + 8);
  } else {
    s.fg = kCursesOf[fg & 7];
    s.bold = fg >= 8;
  }
  return s;
}

CursesColours::CursesColours() {
  if (has_colors() && start_color() == OK) {
    // Pair 0 is only the terminal's own colours (every cell of the screen has a
    // pair of its own). curses returns to pair 0 after each update, and with the
    // terminal's defaults that costs one short sequence instead of three.
    use_default_colors();
    colours_ = COLORS;
    maxPairs_ = COLOR_PAIRS;
  }
}

short CursesColours::PairFor(short fg, short bg) {
  short& pair = pairOf_[static_cast<std::size_t>(fg) * 16 + static_cast<std::size_t>(bg)];
  if (pair == 0) {
    if (nextPair_ >= maxPairs_ || init_pair(nextPair_, fg, bg) != OK) return -1;
    pair = nextPair_++;
  }
  return pair;
}

CursesColours::Rendition CursesColours::For(std::uint8_t attr) {
  if (known_[attr]) return renditions_[attr];
  CellStyle style = StyleFor(attr, colours_);
  Rendition r;
  if (style.coloured) {
    short pair = PairFor(style.fg, style.bg);
    if (pair < 0) {
      style = StyleFor(attr, 0);
    } else {
      r.pair = pair;
    }
  }
  if (style.bold) r.attrs |= A_BOLD;
  if (style.reverse) r.attrs |= A_REVERSE;
  renditions_[attr] = r;
  known_[attr] = true;
  return r;
}

}  // namespace term

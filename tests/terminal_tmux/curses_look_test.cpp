// How attributes and characters look in terminals of lesser means: the colour
// translation and the stand-ins used outside a UTF-8 locale.
#include <gtest/gtest.h>

#include "platform/terminal/curses_colours.h"
#include "platform/terminal/curses_glyphs.h"

namespace term {
namespace {

TEST(CursesLook, PcColoursOnTerminalsOfEachDepth) {
  struct Case {
    std::uint8_t attr;
    int colours;
    CellStyle style;
  } cases[] = {
      // PC blue is curses blue (4), though the PC numbers it 1.
      {0x1F, 256, {true, COLOR_WHITE + 8, COLOR_BLUE, false, false}},
      {0x1F, 8, {true, COLOR_WHITE, COLOR_BLUE, true, false}},
      {0x4E, 16, {true, COLOR_YELLOW + 8, COLOR_RED, false, false}},
      {0x36, 8, {true, COLOR_YELLOW, COLOR_CYAN, false, false}},
      {0x05, 8, {true, COLOR_MAGENTA, COLOR_BLACK, false, false}},
      // The high four bits are the background, bright ones included; with 8
      // colours a bright background falls back to its base colour.
      {0x9F, 16, {true, COLOR_WHITE + 8, COLOR_BLUE + 8, false, false}},
      {0x9F, 8, {true, COLOR_WHITE, COLOR_BLUE, true, false}},
      {0xE0, 256, {true, COLOR_BLACK, COLOR_YELLOW + 8, false, false}},
      {0xE0, 8, {true, COLOR_BLACK, COLOR_YELLOW, false, false}},
      {0xFF, 16, {true, COLOR_WHITE + 8, COLOR_WHITE + 8, false, false}},
      {0x80, 16, {true, COLOR_BLACK, COLOR_BLACK + 8, false, false}},
      // No colours: bold for bright, reverse where the background is lighter.
      {0x07, 0, {false, 0, 0, false, false}},
      {0x0F, 0, {false, 0, 0, true, false}},
      {0x70, 0, {false, 0, 0, false, true}},
      {0x1F, 0, {false, 0, 0, true, false}},
      {0x7F, 0, {false, 0, 0, true, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StyleFor(c.attr, c.colours), c.style) << "attribute " << int{c.attr} << ", " << c.colours << " colours";
  }
}

// The ends of each range of the stand-in tables, where a table out by one shows.
TEST(CursesLook, StandInsOutsideUtf8) {
  struct Case {
    std::uint8_t byte;
    char acs;
    char ascii;
  } cases[] = {
      {0, 0, ' '},     {16, 0, '>'},    {24, 0, '^'},    {25, 0, 'v'},    {31, 0, 'v'},  {'A', 0, 'A'},
      {127, 0, '^'},   {128, 0, 'C'},   {175, 0, '>'},   {177, 0, '#'},   {179, 'x', '|'},
      {186, 'x', '|'}, {187, 'k', '+'}, {196, 'q', '-'}, {201, 'l', '+'}, {205, 'q', '-'},
      {188, 'j', '+'}, {200, 'm', '+'}, {206, 'n', '+'}, {218, 'l', '+'}, {219, 0, '#'},
      {224, 0, 'a'},   {254, 0, '#'},   {255, 0, ' '},
  };
  for (const auto& c : cases) {
    NarrowGlyph g = NarrowStandIn(c.byte);
    EXPECT_EQ(g.acs, c.acs) << "byte " << int{c.byte};
    EXPECT_EQ(g.ascii, c.ascii) << "byte " << int{c.byte};
  }
}

}  // namespace
}  // namespace term

/*
 * Draws a rectangle's frame: BorderOf turns a style's low byte into six border characters, and
 * DrawBox stores them through Store along the top row, both sides and the bottom row, leaving
 * inner cells untouched.
 */
#include "screen/text_screen_helpers.h"

namespace screen {
namespace {

struct Border {
  std::uint8_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};

Border BorderOf(int style) {
  const auto v = static_cast<std::uint8_t>(style & 0xFF);
  switch (v) {
    case 1: return {196, 179, 218, 191, 192, 217};  // single lines
    case 2: return {205, 186, 201, 187, 200, 188};  // double lines
    case 3: return {205, 179, 213, 184, 212, 190};  // double horizontal, single vertical
    case 4: return {196, 186, 214, 183, 211, 189};  // single horizontal, double vertical
    // Any other style repeats its low byte: style 298 (low byte 42) fills every border cell with
    // character 42.
    default: return {v, v, v, v, v, v};
  }
}

}  // namespace

void TextScreenHelpers::DrawBox(int top, int left, int bottom, int right, int style, int attribute) {
  EnsureDisplayType();
  const Border b = BorderOf(style);
  Store(top, left, b.topLeft, attribute);
  for (int c = left + 1; c < right; ++c) Store(top, c, b.horizontal, attribute);
  Store(top, right, b.topRight, attribute);
  // Rows strictly between top and bottom get only their two side cells.
  for (int r = top + 1; r < bottom; ++r) {
    Store(r, left, b.vertical, attribute);
    Store(r, right, b.vertical, attribute);
  }
  Store(bottom, left, b.bottomLeft, attribute);
  for (int c = left + 1; c < right; ++c) Store(bottom, c, b.horizontal, attribute);
  Store(bottom, right, b.bottomRight, attribute);
}

}  // namespace screen

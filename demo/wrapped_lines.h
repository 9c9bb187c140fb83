// Lines that the line-oriented stand-ins print: laid out within the 80 columns
// of the demo's terminal at the blanks between words, so that the terminal's
// own wrapping never cuts a word or runs a value under the labels.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace demo {

// The columns a printed line may fill. The 80th is left free: some terminals
// move to the next row as soon as it is written, and the line end would then
// leave an empty row.
inline constexpr std::size_t kLineWidth = 79;

// The glyphs of a UTF-8 text (one column each).
std::size_t Glyphs(std::string_view utf8);

// `label` then `text` (UTF-8), each line ended by "\n" and at most kLineWidth
// glyphs; the lines after the first are indented by the label's width (at most
// half a line), so that the text stands in a column of its own. A word longer
// than a line is cut.
std::string WrappedLines(std::string_view label, std::string_view text);

// `text` padded with blanks to `width` glyphs, or as it is when wider.
std::string PaddedTo(std::string_view text, std::size_t width);

}  // namespace demo

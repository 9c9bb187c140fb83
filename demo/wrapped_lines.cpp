#include "demo/wrapped_lines.h"

#include <algorithm>
#include <vector>

namespace demo {
namespace {

bool StartsGlyph(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

std::size_t Glyphs(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), StartsGlyph));
}

std::string WrappedLines(std::string_view label, std::string_view text) {
  const std::string whole = std::string(label).append(text);
  // Where each glyph begins, and the end.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < whole.size(); ++i)
    if (StartsGlyph(whole[i])) starts.push_back(i);
  const std::size_t count = starts.size();
  starts.push_back(whole.size());
  const auto isBlank = [&](std::size_t glyph) { return whole[starts[glyph]] == ' '; };

  const std::size_t indent = std::min(Glyphs(label), kLineWidth / 2);
  std::string out;
  std::size_t at = 0;  // the glyph the line begins with
  bool first = true;
  while (first || at < count) {
    const std::size_t room = first ? kLineWidth : kLineWidth - indent;
    std::size_t end = std::min(count, at + room);
    if (end < count && !isBlank(end)) {
      // Back to the last blank within the line, when there is one after the
      // line's first glyph; a word longer than the line is cut.
      std::size_t blank = end;
      while (blank > at + 1 && !isBlank(blank - 1)) --blank;
      if (blank > at + 1) end = blank - 1;
    }
    std::size_t last = end;  // the line without its trailing blanks
    while (last > at && isBlank(last - 1)) --last;
    if (!first) out.append(indent, ' ');
    out.append(whole, starts[at], starts[last] - starts[at]);
    out += '\n';
    at = end;
    while (at < count && isBlank(at)) ++at;
    first = false;
  }
  return out;
}

std::string PaddedTo(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t glyphs = Glyphs(text);
  if (glyphs < width) out.append(width - glyphs, ' ');
  return out;
}

}  // namespace demo

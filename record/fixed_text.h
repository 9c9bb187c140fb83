// The texts that go into and out of the fixed-width fields of the suite's
// records: a field holds its text left-justified and padded with blanks (the
// customer number right-justified), and a text read from one loses its
// padding. NA, rmutil and the demo all fill and read fields this way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` left-justified in `width` characters: padded with blanks, or cut.
inline std::string LeftJustify(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// `text` right-justified in `width` characters: blanks on the left, or, when
// longer, its first `width` characters.
inline std::string RightJustify(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ').append(text);
}

// `text` without its leading blanks.
constexpr std::string_view TrimLeft(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// `text` without its trailing blanks.
constexpr std::string_view TrimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// `text` without the blanks on either side.
constexpr std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

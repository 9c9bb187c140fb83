// The stand-ins' lines: broken between words within 79 columns, the rest under
// the text's own column, glyphs counted rather than bytes.
#include "demo/wrapped_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WrappedLines, BreakBetweenWordsUnderTheTextsColumn) {
  const std::string x60(60, 'x'), x70(70, 'x');
  std::string arrows;  // 69 glyphs of three bytes each
  for (int i = 0; i < 69; ++i) arrows += "\u2190";
  struct Case {
    const char* what;
    std::string label, text, lines;
  } cases[] = {
      {"fits", "  Status: ", "12 (file not found)", "  Status: 12 (file not found)\n"},
      {"empty text", "  Status: ", "", "  Status:\n"},
      {"at the blank before the word that overflows", "  Status: ", x60 + " word1 word2",
       "  Status: " + x60 + " word1\n          word2\n"},
      {"a word longer than the line is cut", "", std::string(100, 'y'),
       std::string(79, 'y') + "\n" + std::string(21, 'y') + "\n"},
      {"blanks inside a line stay", "", "a  b", "a  b\n"},
      {"79 glyphs fit, though more bytes", "  L: ", arrows + " abcd", "  L: " + arrows + " abcd\n"},
      {"a label wider than half a line indents by half", std::string(50, 'k') + " ", x70,
       std::string(50, 'k') + "\n" + std::string(39, ' ') + x70.substr(0, 40) + "\n" + std::string(39, ' ') +
           x70.substr(40) + "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(demo::WrappedLines(c.label, c.text), c.lines) << c.what;
}

}  // namespace

// The console: the text screen as the program's procedures see it.
//
// Cursor placement with visibility, colours, writes with and without a line
// end, blanks, integers, key reads, tones, the bell and discarding type-ahead,
// all on the one screen model that the terminal back end shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/keys.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/text_screen.h"

using term::Key;

// Colours by role, foreground on background.
inline constexpr std::uint8_t NormalColour = 0x07;  // light grey on black, in force between writes
inline constexpr std::uint8_t BrightColour = 0x0F;  // white on black
inline constexpr std::uint8_t RuleColour = 0x0C;    // light red on black: the menu's rule line

// Tones: 400 Hz for one or two clock ticks of 1/18.2 s.
inline constexpr int kToneHertz = 400;

class Console {
 public:
  Console(term::TextScreen& screen, term::TerminalBackend& backend) : screen_(screen), backend_(backend) {}

  // Once at start-up: the screen cleared, NormalColour, 80 columns.
  void StartConsole();

  // Clears the screen in the current colour; the cursor goes to row 1, column 1.
  void Clear();
  // Places the cursor; `visible` 1 shows it, 0 hides it.
  void Locate(int row, int col);
  void Locate(int row, int col, int visible);
  void SetColour(std::uint8_t attr) { screen_.colour = attr; }

  // Writes at the cursor in the current colour. A text that runs past column 80
  // goes on in column 1 of the next row; past row 25 the screen scrolls.
  void Write(std::string_view text);
  // The same, then the line end: the cursor goes to column 1 of the next row.
  void WriteLine(std::string_view text);
  // Writes in a colour and goes back to NormalColour, as every coloured write does.
  void WriteIn(std::uint8_t colour, std::string_view text, bool lineEnd = false);
  void WriteBlanks(int n);
  // The decimal digits after a blank when not negative, after "-" when negative.
  void WriteInteger(int value);

  // Waits for a key. It blocks in the back end rather than polling it.
  Key WaitKey() { return backend_.ReadKey(true); }

  void Tone(int hertz, int ticks) { backend_.Tone(hertz, ticks); }
  void ShortTone() { Tone(kToneHertz, 1); }
  void LongTone() { Tone(kToneHertz, 2); }
  void Bell() { backend_.Bell(); }
  void FlushTypeAhead() { backend_.FlushTypeAhead(); }
  // Shows the screen as it stands without reading a key: for a notice
  // while the program is busy, the keys typed meanwhile kept for later.
  void Show() { backend_.Show(); }

  // A row as it stands, with the cursor and the colour, to be put back as it
  // was after a notice has covered it.
  struct SavedRow {
    int row = 0;
    std::array<term::Cell, term::TextScreen::kColumns> cells{};
    int cursorRow = 1, cursorCol = 1;
    bool cursorVisible = true;
    std::uint8_t colour = NormalColour;
  };
  SavedRow SaveRow(int row) const;
  void RestoreRow(const SavedRow& saved);

  // The message line's fields (see message_line.h).
  std::string MessageText;
  int MessageRow = 22;
  int LastScanCode = 0;
  // What a notice on the message line covers while it stands.
  std::optional<SavedRow> NoticeCovers;

 private:
  void PutChar(std::uint8_t ch);
  void NewLine();

  term::TextScreen& screen_;
  term::TerminalBackend& backend_;
};

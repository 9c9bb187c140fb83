#include "console/console.h"

#include <string>

using term::TextScreen;

void Console::StartConsole() {
  // The screen model has no soft-key line and is always one 80-column text
  // page, so starting the console is the colour and a cleared screen.
  SetColour(NormalColour);
  Clear();
}

void Console::Clear() {
  screen_.Fill({' ', screen_.colour});
  screen_.cursorRow = 1;
  screen_.cursorCol = 1;
}

Console::SavedRow Console::SaveRow(int row) const {
  SavedRow saved;
  saved.row = row;
  for (int col = 1; col <= TextScreen::kColumns; ++col) saved.cells[col - 1] = screen_.At(row, col);
  saved.cursorRow = screen_.cursorRow;
  saved.cursorCol = screen_.cursorCol;
  saved.cursorVisible = screen_.cursorVisible;
  saved.colour = screen_.colour;
  return saved;
}

void Console::RestoreRow(const SavedRow& saved) {
  for (int col = 1; col <= TextScreen::kColumns; ++col) screen_.Put(saved.row, col, saved.cells[col - 1]);
  screen_.cursorRow = saved.cursorRow;
  screen_.cursorCol = saved.cursorCol;
  screen_.cursorVisible = saved.cursorVisible;
  screen_.colour = saved.colour;
}

void Console::Locate(int row, int col) {
  screen_.cursorRow = row;
  screen_.cursorCol = col;
}

void Console::Locate(int row, int col, int visible) {
  Locate(row, col);
  screen_.cursorVisible = visible != 0;
}

void Console::NewLine() {
  screen_.cursorCol = 1;
  if (screen_.cursorRow >= TextScreen::kRows) {
    screen_.ScrollUp(screen_.colour);
    screen_.cursorRow = TextScreen::kRows;
  } else {
    ++screen_.cursorRow;
  }
}

void Console::PutChar(std::uint8_t ch) {
  if (screen_.cursorCol > TextScreen::kColumns) NewLine();
  screen_.Put(screen_.cursorRow, screen_.cursorCol, {ch, screen_.colour});
  ++screen_.cursorCol;
}

void Console::Write(std::string_view text) {
  // A text that fills its row leaves the cursor just past column 80; the next
  // character, or the line end, takes it to the next row, so a full row
  // written with a line end does not leave an empty row behind it.
  for (char c : text) PutChar(static_cast<std::uint8_t>(c));
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  NewLine();
}

void Console::WriteIn(std::uint8_t colour, std::string_view text, bool lineEnd) {
  SetColour(colour);
  if (lineEnd)
    WriteLine(text);
  else
    Write(text);
  SetColour(NormalColour);
}

void Console::WriteBlanks(int n) {
  if (n > 0) Write(std::string(static_cast<std::size_t>(n), ' '));
}

void Console::WriteInteger(int value) {
  Write((value < 0 ? "-" : " ") + std::to_string(value < 0 ? -static_cast<long>(value) : value));
}

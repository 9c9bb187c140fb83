// The message line: errors the operator must acknowledge with F1, on row 22.
#pragma once

#include <string>

#include "console/console.h"

// A text of 80 blanks, written over a row to clear it.
inline const std::string BlankLine(80, ' ');

// Shows con.MessageText on row 22 with a short tone and returns once F1 has been
// pressed: the row is blank again, the type-ahead empty, the cursor hidden at
// row 1, column 1, and the colour NormalColour. Every other key is dropped.
void ShowError(Console& con);

// Shows `text` on row 22 while the program is busy (a wait for the server),
// without a tone and without waiting for a key: the keys typed meanwhile
// stay, in order, for after it. Shown again with a new text, it replaces the
// last; EndNotice puts the row, the cursor and the colour back as they were
// before the first.
void ShowNotice(Console& con, const std::string& text);
void EndNotice(Console& con);

// Waits for an extended key, plain keys being dropped, and leaves its scan code
// in con.LastScanCode. Type-ahead is discarded before the wait.
void ReadExtendedKey(Console& con);

/*
 * Shows messages on the console's message row: an error blocks until ReadExtendedKey reports F1,
 * while a notice saves the row once in con.NoticeCovers so that EndNotice can put it back.
 */
#include "console/message_line.h"

void ShowError(Console& con) {
  // MessageRow is reset here, so an error always shows on row 22.
  con.MessageRow = 22;
  con.ShortTone();
  con.SetColour(BrightColour);
  con.Locate(con.MessageRow, 1);
  con.Write(BlankLine);
  con.Locate(con.MessageRow, 1);
  con.WriteLine(con.MessageText);
  do {
    con.Locate(con.MessageRow, static_cast<int>(con.MessageText.size()) + 1, 1);
    ReadExtendedKey(con);
  } while (con.LastScanCode != term::kScanF1);
  con.Locate(con.MessageRow, 1);
  con.WriteLine(BlankLine);
  con.FlushTypeAhead();
  con.Locate(1, 1, 0);
  con.SetColour(NormalColour);
}

void ReadExtendedKey(Console& con) {
  con.FlushTypeAhead();
  Key key;
  do {
    key = con.WaitKey();
  } while (!term::IsExtended(key));
  con.LastScanCode = term::ScanCode(key);
}

void ShowNotice(Console& con, const std::string& text) {
  // Only the first notice saves the row; a later save would capture the earlier notice, and
  // EndNotice would restore that.
  if (!con.NoticeCovers) con.NoticeCovers = con.SaveRow(con.MessageRow);
  const Console::SavedRow& under = *con.NoticeCovers;
  con.SetColour(BrightColour);
  con.Locate(under.row, 1);
  con.Write(BlankLine);
  con.Locate(under.row, 1);
  // Cut to 80 characters so that Write never wraps onto the next row or scrolls.
  con.Write(text.substr(0, BlankLine.size()));
  // The cursor stays where the program left it: the wait is not a prompt.
  con.Locate(under.cursorRow, under.cursorCol, under.cursorVisible ? 1 : 0);
  con.SetColour(under.colour);
  con.Show();
}

void EndNotice(Console& con) {
  if (!con.NoticeCovers) return;
  con.RestoreRow(*con.NoticeCovers);
  con.NoticeCovers.reset();
  con.Show();
}

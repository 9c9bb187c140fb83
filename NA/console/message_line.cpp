#include "NA/console/message_line.h"

void ShowError(Console& con) {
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

#include "NA/maintenance/zip_check.h"

#include <string>

#include "NA/console/message_line.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits 1 to 9 are worth 1 to 9; every other character, the digit 0
// included, and a missing one are worth 0.
int ValueAt(const std::string& text, std::size_t i) {
  if (i >= text.size()) return 0;
  const char c = text[i];
  return c >= '1' && c <= '9' ? c - '0' : 0;
}

void WriteRow(Console& con, int row, std::uint8_t colour, const std::string& text) {
  con.Locate(row, 1);
  con.WriteIn(colour, text);
}

// A ZIP of another length than five: a second character from 1 to 9 after a
// first that is not (a Canadian postal code such as K1A 0B1) passes in silence.
bool ShapeLooksRight(const std::string& zip) { return ValueAt(zip, 1) > 0 && ValueAt(zip, 0) == 0; }

}  // namespace

void CheckZip(NaState& na) {
  Console& con = na.con;
  const std::string& zip = na.CurrentAddress.Zip;
  if (zip.size() >= 3 && IsDigit(zip[0]) && IsDigit(zip[1]) && IsDigit(zip[2])) {
    const int i = zip[0] - '0' + 1, j = zip[1] - '0' + 1, k = zip[2] - '0' + 1;
    const suite::ZoneTable& zones = na.ctx.ZoneTable;
    if (zones.Admits(i, j, k)) {
      const int zone = zones.At(i, j, k);
      if (zone - 1 >= 1 && zone - 1 <= 7) return;
    }
  }
  con.LongTone();
  con.MessageText = "ZIP Code not on file. Press ENTER to continue, E to reedit.";
  WriteRow(con, 24, NormalColour, BlankLine);
  WriteRow(con, 24, BrightColour, con.MessageText);
  for (;;) {
    const Key key = con.WaitKey();
    if (key == "E" || key == "e") {
      na.ZipReedit = 1;
      break;
    }
    if (key == term::keys::Enter) {
      na.ZipReedit = 0;
      break;
    }
    con.LongTone();
  }
  WriteRow(con, 24, NormalColour, BlankLine);
  WriteRow(con, 24, BrightColour, "Press ESCAPE when entry is complete.");
}

bool ZipNeedsReedit(NaState& na, Activity variant) {
  const std::string& zip = na.CurrentAddress.Zip;
  if (zip.size() == 5) {
    na.ZipReedit = 0;
    CheckZip(na);
    return na.ZipReedit == 1;
  }
  if (ShapeLooksRight(zip)) return false;

  Console& con = na.con;
  for (;;) {
    con.LongTone();
    con.MessageText = "Warning! Zip code may be incorrect. Press ENTER to accept, ESCAPE to edit.";
    WriteRow(con, 22, BrightColour, con.MessageText);
    for (;;) {
      const Key key = con.WaitKey();
      if (key == term::keys::Esc || key == term::keys::Enter) {
        WriteRow(con, 22, NormalColour, BlankLine);
        return key == term::keys::Esc;
      }
      // The modify entry sounds the warning again; the add entry waits on.
      if (variant == Activity::Modify) break;
    }
  }
}

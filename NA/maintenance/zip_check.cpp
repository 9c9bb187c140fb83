#include "NA/maintenance/zip_check.h"

#include <string>

#include "NA/console/message_line.h"
#include "record/zip_rule.h"

namespace {

void WriteRow(Console& con, int row, std::uint8_t colour, const std::string& text) {
  con.Locate(row, 1);
  con.WriteIn(colour, text);
}

}  // namespace

void CheckZip(NaState& na) {
  Console& con = na.con;
  if (ZipPrefixOnFile(na.CurrentAddress.Zip, na.ctx.ZoneTable)) return;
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
  if (ZipShapeLooksRight(zip)) return false;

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

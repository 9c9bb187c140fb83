/*
 * Asks the operator about a ZIP entry that the zone table cannot vouch for. ZipNeedsReedit chooses
 * by JudgeZip's verdict, passes a prefix not on file to CheckZip, and handles a possibly incorrect
 * code itself. Both return true to send the entry back to the ZIP field, and neither refuses the
 * code.
 */
#include "NA/maintenance/zip_check.h"

#include <string>

#include "console/message_line.h"
#include "record/zip_rule.h"

namespace {

void WriteRow(Console& con, int row, std::uint8_t colour, const std::string& text) {
  con.Locate(row, 1);
  con.WriteIn(colour, text);
}

}  // namespace

bool CheckZip(NaState& na) {
  Console& con = na.con;
  if (ZipPrefixOnFile(na.CurrentAddress.Zip, na.ctx.ZoneTable)) return false;
  con.LongTone();
  con.MessageText = "ZIP Code not on file. Press ENTER to continue, E to reedit.";
  // Blanking the row first keeps nothing of the earlier prompt beside the message.
  WriteRow(con, 24, NormalColour, BlankLine);
  WriteRow(con, 24, BrightColour, con.MessageText);
  bool reedit = false;
  for (;;) {
    const Key key = con.WaitKey();
    if (key == "E" || key == "e") {
      reedit = true;
      break;
    }
    if (key == term::keys::Enter) break;
    // Any other key sounds the tone and waits on; only E, e or Enter leave.
    con.LongTone();
  }
  WriteRow(con, 24, NormalColour, BlankLine);
  // Puts back the prompt that EnterAddressFields writes on row 24 for the field entry.
  WriteRow(con, 24, BrightColour, "Press ESCAPE when entry is complete.");
  return reedit;
}

bool ZipNeedsReedit(NaState& na, Activity variant) {
  switch (JudgeZip(na.CurrentAddress.Zip, na.ctx.ZoneTable)) {
    case ZipVerdict::Accepted:
      return false;
    case ZipVerdict::NotOnFile:
      // CheckZip repeats the prefix lookup before it asks.
      return CheckZip(na);
    case ZipVerdict::MayBeIncorrect:
      break;
  }

  Console& con = na.con;
  for (;;) {
    con.LongTone();
    con.MessageText = "Warning! Zip code may be incorrect. Press ENTER to accept, ESCAPE to edit.";
    WriteRow(con, 22, BrightColour, con.MessageText);
    for (;;) {
      const Key key = con.WaitKey();
      if (key == term::keys::Esc || key == term::keys::Enter) {
        WriteRow(con, 22, NormalColour, BlankLine);
        // ESC means edit again, hence true; Enter keeps the code as typed.
        return key == term::keys::Esc;
      }
      // The modify entry sounds the warning again; the add entry waits on.
      if (variant == Activity::Modify) break;
    }
  }
}

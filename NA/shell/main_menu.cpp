/*
 * Draws the shipping address menu and reads the operator's choice among four activities, returning
 * that activity's Step. MainMenu sets FieldRow and FieldCol in the context, and DrawMenu and
 * WriteMarker both place their text by them, so those must be set before either runs. A digit 1 to
 * 4 picks an item at once, Enter picks the marked one, ESC calls ExitToMain, and Up and Down move
 * the marker with wrap-around.
 */
#include "NA/shell/main_menu.h"

#include <string>

#include "NA/flow/transfer_request.h"

namespace {

constexpr char kMarker = 16;  // a right-pointing triangle
// Indexed by choice minus 1, so the order must match the numbered menu lines.
constexpr Step kItems[] = {Step::AddActivity, Step::ModifyActivity, Step::InquiryActivity, Step::DeleteActivity};

void DrawMenu(Console& con, const suite::SuiteContext& ctx) {
  DrawMenuHeading(con, ctx);
  con.Locate(7, 1);
  con.WriteLine("Please select an activity.");
  const char* items[] = {"1. Add Shipping Addresses", "2. Modify Shipping Addresses", "3. Shipping Address Inquiry",
                         "4. Delete Shipping Addresses"};
  // Item i goes on row FieldRow + i: rows 9 to 12 with the values MainMenu sets.
  for (int i = 0; i < 4; ++i) {
    con.Locate(ctx.FieldRow + i, ctx.FieldCol);
    con.WriteLine(items[i]);
  }
}

void WriteMarker(Console& con, const suite::SuiteContext& ctx, int choice) {
  // Two columns left of the item text: row 9, column 8 for choice 1.
  con.Locate(ctx.FieldRow + choice - 1, ctx.FieldCol - 2);
  con.WriteIn(BrightColour, std::string(1, kMarker), true);
}

}  // namespace

void DrawMenuHeading(Console& con, const suite::SuiteContext& ctx) {
  con.Locate(1, 1);
  con.WriteLine("SHIPPING ADDRESS PROCESSING MENU");
  con.Locate(1, 61);
  con.Write("Date: ");
  con.WriteIn(BrightColour, ctx.HeaderDate, true);
  con.Locate(2, 1);
  // 80 copies of one character fill row 2 in RuleColour.
  con.WriteIn(RuleColour, std::string(80, '\xC4'), true);
  con.Locate(3, 1);
  con.WriteIn(BrightColour, ctx.HeaderName, true);
}

Step MainMenu(Console& con, suite::SuiteContext& ctx) {
  con.Clear();
  ctx.FieldRow = 9;
  ctx.FieldCol = 10;
  DrawMenu(con, ctx);
  // The item on which the marker stands, 1 to 4: the first each time the
  // menu is drawn.
  int choice = 1;
  WriteMarker(con, ctx, choice);
  con.Locate(25, 1);
  con.WriteIn(BrightColour, "Press ESCAPE to exit.");

  for (;;) {
    con.SetColour(NormalColour);
    con.Locate(7, 28, 1);
    for (;;) {
      // Discarded before each key, so keys pressed while the menu was drawn are lost.
      con.FlushTypeAhead();
      const Key key = con.WaitKey();
      // Example: "3" returns kItems[2], the inquiry, wherever the marker stands.
      if (key.size() == 1 && key[0] >= '1' && key[0] <= '4') return kItems[key[0] - '1'];
      if (key == term::keys::Enter) return kItems[choice - 1];
      if (key == term::keys::Esc) ExitToMain(ctx);
      // Judged by the last character: the extended Up and Down, and the plain
      // capitals H and P, which carry the same codes.
      const unsigned char last = static_cast<unsigned char>(key.back());
      if (last != 72 && last != 80) continue;
      // The old marker is blanked before the new one is written.
      con.Locate(ctx.FieldRow + choice - 1, ctx.FieldCol - 2, 0);
      con.Write(" ");
      // Up from 1 wraps to 4; Down from 4 wraps to 1.
      if (last == 72)
        choice = choice == 1 ? 4 : choice - 1;
      else
        choice = choice == 4 ? 1 : choice + 1;
      WriteMarker(con, ctx, choice);
      // Back to the outer loop, which sets the colour and cursor again before the next key.
      break;
    }
  }
}

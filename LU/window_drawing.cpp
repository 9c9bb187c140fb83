// Drawing the lookup window: the frame with its heading and footer, the list
// lines and the highlight bar. Everything is written straight into the screen
// cells with the text-screen helpers; the cursor is placed, hidden, only to say
// where a text goes.
#include <string>

#include "LU/window.h"

namespace lu {

void LookupWindow::WriteAt(int row, int col, std::string_view text, int attribute) {
  env_.con.Locate(row, col, 0);
  env_.screen.WriteAtCursor(text, attribute);
}

void LookupWindow::SaveScreen() {
  env_.screen.SaveScreenBlock(kTop, kLeft, kSavedBottom, kRight, state_.ScreenSaveBuffer);
}

void LookupWindow::RestoreScreen() {
  env_.screen.RestoreScreenBlock(kTop, kLeft, kSavedBottom, kRight, state_.ScreenSaveBuffer);
}

void LookupWindow::DrawFrame(bool browseOnly) {
  // The taller box's sides overwrite the shorter box's lower corners, which
  // leaves a divider between the list and the footer.
  env_.screen.DrawBox(kTop, kLeft, kDividerRow, kRight, kDoubleLines, windowAttr_);
  env_.screen.DrawBox(kTop, kLeft, kFrameBottom, kRight, kDoubleLines, windowAttr_);
  WriteAt(kHeadingRow, kTextCol, kHeading, windowAttr_);
  std::string footer(kFooterHead);
  footer += browseOnly ? kBrowseFooterTail : kSelectFooterTail;
  WriteAt(kFooterRow, kTextCol, footer, windowAttr_);
}

std::string LookupWindow::ListLine(int row) const {
  if (row > state_.PageRows) return std::string(kLineWidth, ' ');
  const ListRow& r = state_.ListPage[row - 1];
  return " " + r.CustNo + "   " + r.Name + " " + r.AbbrevName + " ";
}

void LookupWindow::Draw(const KeyEffect& effect) {
  if (effect.pageLoaded)
    ShowPage();
  else if (effect.leftRow != 0)
    DrawRow(effect.leftRow, windowAttr_);
  if (effect.refused) env_.con.Bell();
}

void LookupWindow::ShowPage() {
  for (int row = 1; row <= kListRows; ++row) DrawRow(row, windowAttr_);
}

void LookupWindow::DrawRow(int row, int attribute) {
  WriteAt(ScreenRowOf(row), kTextCol, ListLine(row), attribute);
}

void LookupWindow::DrawSelected() {
  // An empty list has no line to carry the bar; the cursor is still hidden.
  if (state_.PageRows == 0) {
    env_.con.Locate(ScreenRowOf(1), kTextCol, 0);
    return;
  }
  DrawRow(state_.SelectedRow, highlightAttr_);
}

}  // namespace lu

// The lookup window's key loop. Moving the bar inside the page costs no
// record-manager call: the eight rows stay in the list page. Every key that
// cannot act rings the console's bell, the window's only sound.
#include "LU/window.h"

namespace lu {
namespace {

constexpr unsigned char kEnter = 13;
constexpr unsigned char kEsc = 27;
// Typed characters from "0" to "z", after conversion to upper case, search.
constexpr unsigned char kFirstSearchable = '0';
constexpr unsigned char kLastSearchable = 'z';

unsigned char UpperCase(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

}  // namespace

void LookupWindow::Refuse() { env_.con.Bell(); }

void LookupWindow::MoveWithinPage(int by) {
  DrawSelected(windowAttr_);
  state_.SelectedRow += by;
}

void LookupWindow::HandleExtendedKey(std::uint8_t scanCode) {
  WindowState& s = state_;
  // Without records there is nothing to move to; Home alone looks again.
  if (s.PageRows == 0 && scanCode != term::kScanHome) {
    Refuse();
    return;
  }
  int steppedBack = 0;
  switch (scanCode) {
    case term::kScanUp:
      if (s.SelectedRow > 1)
        MoveWithinPage(-1);
      else if (MoveBackPage(steppedBack))
        SelectRow(steppedBack);
      else
        Refuse();
      break;
    case term::kScanDown:
      if (s.PageEndsFile && s.SelectedRow == s.PageRows)
        Refuse();
      else if (s.SelectedRow < kListRows)
        MoveWithinPage(+1);
      else if (MoveForwardPage())
        SelectRow(1);
      else
        Refuse();
      break;
    case term::kScanPgUp:
      // After a full page back the bar goes to the top; near the start of the
      // file it stays on the record that stood above the old page.
      if (MoveBackPage(steppedBack))
        SelectRow(steppedBack == kListRows ? 1 : steppedBack);
      else
        Refuse();
      break;
    case term::kScanPgDn:
      if (MoveForwardPage())
        SelectRow(1);
      else
        Refuse();
      break;
    case term::kScanHome:
      if (!GoHome()) Refuse();
      break;
    case term::kScanEnd:
      if (!GoEnd()) Refuse();
      break;
    default:
      Refuse();
  }
}

std::int16_t LookupWindow::Browse() {
  for (;;) {
    DrawSelected(highlightAttr_);
    const Key key = env_.con.WaitKey();
    if (key.empty()) continue;
    if (term::IsExtended(key)) {
      HandleExtendedKey(term::ScanCode(key));
      continue;
    }
    const auto code = UpperCase(static_cast<unsigned char>(key[0]));
    if (code == kEsc) return LookupEscaped;
    if (code == kEnter) {
      // An empty list offers no customer to choose.
      if (state_.PageRows > 0) return LookupChosen;
      Refuse();
    } else if (code >= kFirstSearchable && code <= kLastSearchable) {
      if (!Search(static_cast<char>(code))) Refuse();
    } else {
      Refuse();
    }
  }
}

}  // namespace lu

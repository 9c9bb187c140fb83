/*
 * Chooses the operator's next key by recognising the screen. It tries, in order, the lookup
 * window, the message and question rows, the menu, and then the cursor's row in the form, and the
 * first match decides. Each screen has weighted odds over the keys it takes, with the rest going
 * to AnyKey. Every draw goes through Roll on the seeded generator, so one seed and the same
 * screens give the same keys. Confirmations and F10 presses are counted in the public counters.
 */
#include "tests/random_operator/random_operator.h"

#include <string>

using term::Key;
using namespace term::keys;

namespace {

bool RowStartsWith(const term::TextScreen& s, int row, const std::string& text) {
  return s.RowBytes(row).compare(0, text.size(), text) == 0;
}

bool RowHas(const term::TextScreen& s, int row, const std::string& text) {
  return s.RowBytes(row).find(text) != std::string::npos;
}

}  // namespace

Key RandomOperator::AnyKey() {
  static const Key kKeys[] = {Enter, Esc, Backspace, F1, F2, F3, F4, F5, F10, Home, End, PgUp, PgDn,
                              Up,    Down, Left,     Right, Del, "\t", "{", "~", " ", "a", "Z", "5", "*"};
  constexpr int n = sizeof(kKeys) / sizeof(kKeys[0]);
  // One key in four is a single byte from 0 to 255, which may match none of the named keys.
  if (Roll(4) == 0) return Key(1, static_cast<char>(Roll(256)));  // any byte at all
  return kKeys[Roll(n)];
}

Key RandomOperator::Text() {
  // Out of 40: 20 upper-case letters, 6 lower-case, 6 digits, 2 blanks, and 6 left to AnyKey.
  const int r = Roll(40);
  if (r < 20) return Key(1, static_cast<char>('A' + Roll(26)));
  if (r < 26) return Key(1, static_cast<char>('a' + Roll(26)));
  if (r < 32) return Key(1, static_cast<char>('0' + Roll(10)));
  if (r < 34) return " ";
  return AnyKey();
}

Key RandomOperator::CustomerNumber() {
  // Small numbers hit the addresses on file; "* " makes temporary numbers.
  const int r = Roll(20);
  if (r < 12) return Key(1, static_cast<char>('0' + Roll(10)));
  if (r < 14) return Enter;
  if (r < 15) return "*";
  if (r < 16) return " ";
  if (r < 17) return F10;
  if (r < 18) return Esc;
  return AnyKey();
}

Key RandomOperator::Next(const term::TextScreen& s) {
  const int r = Roll(100);
  // The lookup window is up.
  if (s.At(10, 15).ch == 0xC9 && RowHas(s, 11, "Cust No.")) {
    static const Key kNav[] = {Up, Down, PgUp, PgDn, Home, End, "a", "C", "m", "S", "z", "0"};
    // Of 100: 10 Enter, 8 Esc, 72 navigation or search keys, and 10 any key.
    if (r < 10) return Enter;
    if (r < 18) return Esc;
    if (r < 90) return kNav[Roll(12)];
    return AnyKey();
  }
  if (RowHas(s, 22, "Press F1")) return r < 85 ? F1 : AnyKey();
  // Of 100: 45 accept, 35 edit again, and 20 any key.
  if (RowStartsWith(s, 22, "Warning! Zip")) return r < 45 ? Enter : r < 80 ? Esc : AnyKey();
  if (RowStartsWith(s, 24, "ZIP Code not on file")) {
    if (r < 40) return Enter;
    // Both cases of E, since the message takes either.
    if (r < 70) return r % 2 ? "E" : "e";
    return AnyKey();
  }
  struct Question {
    const char* prompt;
    long* count;
  };
  // Only ENTER is counted as a confirmation. The loop returns at the first prompt found on row 24.
  for (const Question q : {Question{"Press ENTER to add", &adds}, Question{"Press ENTER to accept changes", &modifies},
                           Question{"Press ENTER to delete", &deletes}}) {
    if (!RowStartsWith(s, 24, q.prompt)) continue;
    if (r < 50) {
      ++*q.count;
      return Enter;
    }
    // The remaining half: 40 Esc and 10 any key.
    return r < 90 ? Esc : AnyKey();
  }
  if (RowStartsWith(s, 24, "Press ENTER for next customer")) return r < 70 ? Enter : r < 93 ? Esc : AnyKey();
  if (RowStartsWith(s, 1, "SHIPPING ADDRESS PROCESSING MENU")) {
    // Nine menu keys share 88 of the 100.
    static const Key kMenu[] = {"1", "2", "3", "4", Up, Down, "H", "P", Enter};
    if (r < 2) return Esc;  // leaves for MN
    if (r < 90) return kMenu[Roll(9)];
    return AnyKey();
  }
  // The cursor on row 7 is in the customer number field. Each F10 drawn is counted, whether or not
  // a window opens.
  if (s.cursorVisible && s.cursorRow == 7) {
    const Key k = CustomerNumber();
    if (k == F10) ++lookups;
    return k;
  }
  // Rows 8 to 16 are the address fields. Most keys there are text; editing keys share the rest.
  if (s.cursorVisible && s.cursorRow >= 8 && s.cursorRow <= 16) {
    if (r < 15) return Enter;
    if (r < 20) return Esc;
    if (r < 23) return Del;
    if (r < 25) return Backspace;
    if (r < 27) return Left;
    if (r < 28) return F10;
    return Text();
  }
  // Screens that match nothing get any key.
  return AnyKey();
}

// The lookup window while one call of LookupAddress lasts: its state and the
// steps that work on it. Nothing of it outlives the call, so the next F10
// starts again at the first record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "LU/lookup_environment.h"
#include "LU/window_layout.h"
#include "record_manager_call/record_manager_call.h"

namespace lu {

// The part of an address record that a list line shows, exactly as read.
struct ListRow {
  std::string CustNo, Name, AbbrevName;
};

// The window's state for one call.
struct WindowState {
  std::array<char, kShippingAddressLength> RecordBuffer{};   // every read delivers its record here
  std::array<char, rm::kPositionBlockSize> positionBlock{};  // the window's own, apart from the caller's
  std::string SearchKey;  // the key buffer of every read; each Get leaves the record's key in it
  std::array<ListRow, kListRows> ListPage{};
  int PageRows = 0;           // filled rows; 0 only on an address file without records
  bool PageEndsFile = false;  // the last filled row holds the last record, as far as seen
  int SelectedRow = 1;        // the row under the highlight bar, 1 to kListRows
  std::array<std::uint8_t, kSavedCells * 2> ScreenSaveBuffer{};
};

// A read returned neither a record nor end of file. It ends the call where it
// happens: the window stays up and the file stays open.
struct ReadFailure {};

// What one key did to the window, decided before anything is drawn: the state
// has changed already, the screen and the bell follow from this.
struct KeyEffect {
  std::int16_t outcome = 0;  // LookupChosen or LookupEscaped ends the loop; 0 goes on
  bool pageLoaded = false;   // the list page was loaded again: all eight lines to draw
  int leftRow = 0;           // within the page, the row the bar left; 0 for none
  bool refused = false;      // the key could not act: the bell
};

class LookupWindow {
 public:
  LookupWindow(LookupEnvironment& env, std::int16_t highlightAttr, std::int16_t windowAttr)
      : env_(env), highlightAttr_(highlightAttr & 0xFF), windowAttr_(windowAttr & 0xFF) {}
  LookupWindow(const LookupWindow&) = delete;
  LookupWindow& operator=(const LookupWindow&) = delete;

  // The address file, through the window's own position block (window_reads.cpp).
  bool Open(const std::string& fileName);
  bool Close();

  // The screen under the window, and the frame with its heading and footer
  // (window_drawing.cpp).
  void SaveScreen();
  void RestoreScreen();
  void DrawFrame(bool browseOnly);

  // The first page of the file, not yet drawn; false when it has no records.
  bool GoHome();

  // Shows the page loaded and runs the key loop (window_keys.cpp) until ENTER
  // (LookupChosen) or ESC (LookupEscaped).
  std::int16_t Browse();

  const WindowState& State() const { return state_; }

 private:
  // Moving through the file (window_paging.cpp). Each returns false, having
  // changed nothing, when there is nowhere to move.
  bool GoEnd();
  bool MoveBackPage(int& steppedBack);
  bool MoveForwardPage();
  bool Search(char upperCaseKey);

  // One Get on key 1: true with a record, false at end of file; a failure
  // status throws ReadFailure.
  bool Read(std::int16_t operation);
  // True for status 0; any other status is kept for the caller's report of
  // the failure.
  bool Succeeded(std::int16_t status);
  // Repeats a Get up to `times` times, stopping at end of file; returns the
  // number of records moved over.
  int SkipRecords(std::int16_t operation, int times);
  // Reads the list page; drawing it is the caller's.
  void LoadPage(bool fromFirst);
  void SelectRow(int row);

  // Deciding what a key does (window_keys.cpp).
  KeyEffect HandleKey(const Key& key);
  KeyEffect HandleExtendedKey(std::uint8_t scanCode);
  KeyEffect MoveWithinPage(int by);

  // Drawing what it did (window_drawing.cpp).
  void Draw(const KeyEffect& effect);
  void ShowPage();
  void DrawSelected();
  void DrawRow(int row, int attribute);
  void WriteAt(int row, int col, std::string_view text, int attribute);
  std::string ListLine(int row) const;

  LookupEnvironment& env_;
  const int highlightAttr_;
  const int windowAttr_;
  WindowState state_;
  // Every call of the window, on its own block and buffers.
  RecordManagerHandle calls_{env_.manager, state_.positionBlock, state_.RecordBuffer, state_.SearchKey};
  // Open from the first read of a key's handling until the key loop's next
  // wait (or the window's end).
  std::optional<RecordManagerReadScope> reads_;
};

}  // namespace lu

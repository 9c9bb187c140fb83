// What the lookup window's tests share: address files in a temporary folder,
// a record manager that records every call and can fail a chosen one, and a
// session of the window on a scripted console.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LU/lookup_window.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/tally_of.h"
#include "screen/text_screen_helpers.h"
#include "tests/support/scripted_terminal.h"
#include "tests/support/temp_dir.h"

inline constexpr std::int16_t kHighlight = 0x70;
inline constexpr std::int16_t kWindow = 0x1F;

// The three fields the window shows; the others stay blank.
struct Address {
  std::string custNo, name, abbrev;
};

// Records r1 to rN in key-1 order: customer number "r<i>" right-justified,
// abbreviated name a letter and the two-digit i. The letters put r1 to r3
// under "A", r4 to r8 under "B", r9 under "C" and the rest under "D", so that
// typing a letter starts a page at r1, r4, r9 or r10.
std::vector<Address> Numbered(int n);

// Forwards to the real record manager and records each call; the nth call of
// one operation can be made to answer a status without reaching it.
class RecordingManager : public rm::RecordManager {
 public:
  struct CallRecord {
    std::int16_t operation, keyNumber, dataLengthIn, statusIn, statusOut;
    bool blankPositionBlock;
    std::string keyIn;
  };

  explicit RecordingManager(rm::RecordManager& real) : real_(real) {}
  void FailNth(std::int16_t operation, int nth, std::int16_t status) {
    failOperation_ = operation;
    failNth_ = nth;
    failStatus_ = status;
  }
  void Call(std::int16_t& operation, std::int16_t& status, std::span<char> positionBlock, std::span<char> data,
            std::int16_t& dataLength, std::string& keyBuffer, std::int16_t& keyNumber) override;
  void SetWaitObserver(rm::WaitObserver observer) override { real_.SetWaitObserver(std::move(observer)); }
  // The record manager the calls go on to, whose store's tally a test reads.
  const rm::RecordManager& Real() const noexcept { return real_; }

  std::vector<CallRecord> calls;

 private:
  rm::RecordManager& real_;
  std::int16_t failOperation_ = -1;
  int failNth_ = 0;
  std::int16_t failStatus_ = 0;
  int seen_ = 0;
};

// Calls from `from` to `to` as runs of operation letters: Open, Close, First,
// Last, Next, Previous, Greater-or-equal, Begin Read, End Read; "N8 P8" is
// eight Get Next, then eight Get Previous.
std::string CallRuns(const std::vector<RecordingManager::CallRecord>& calls, std::size_t from, std::size_t to);

// An address file in a temporary folder, removed with the folder.
class AddressFileFixture {
 public:
  AddressFileFixture();
  // Creates the file and inserts the addresses in the order given.
  void Create(const std::vector<Address>& addresses);

  TempDir dir;
  std::string file;
  std::unique_ptr<rm::RecordManager> engine = rm::MakeRecordManager();
  RecordingManager manager{*engine};
};

// One call of the window on a screen of its own.
class Session {
 public:
  // Fills the screen with a pattern in which every cell differs from its
  // neighbours, so that a stray write or a wrong restore shows.
  void Pattern();

  // Presses `keys` and then ESC, calls the window, and answers the result;
  // `chosen` starts as "unset".
  std::int16_t Run(RecordingManager& manager, const std::string& file, const std::vector<term::Key>& keys,
                   std::int16_t resultIn = 0);

  // The list as shown: each line's customer number, trimmed, "-" for a blank
  // line, the highlighted line in brackets; e.g. "r1 [r2] r3 - - - - -".
  static std::string List(const term::TextScreen& screen);
  // The list as the window last waited for a key.
  std::string List() const { return List(waits.back()); }
  int Bells() const;

  term::TextScreen screen;
  term::ScriptedTerminal terminal{screen};
  Console con{screen, terminal};
  screen::TextScreenHelpers helpers{screen};
  std::string chosen = "unset";
  std::int16_t failedStatus = -1;  // what the window handed back with its result
  std::vector<term::TextScreen> waits;  // the screen at every wait for a key
  std::vector<std::size_t> callsAtWait;  // how many record-manager calls preceded it
  std::vector<long> readsAtWait;         // the store's read transactions so far
};

// The characters of cells `from` to `to` of a row.
std::string Cells(const term::TextScreen& screen, int row, int from, int to);
bool SameCells(const term::TextScreen& a, const term::TextScreen& b);

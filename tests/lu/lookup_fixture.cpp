/*
 * Builds the lookup window's test setting. Create fills an address file straight through the
 * engine. The window then talks to a RecordingManager that wraps that engine, logs each call and
 * can answer one chosen call itself. Session::Run queues keys plus a closing ESC and hooks the
 * terminal's wait, so each wait stores the screen, the call count and the read-transaction tally.
 * CallRuns, List and Cells reduce calls and screens to strings the tests compare.
 */
#include "tests/lu/lookup_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/file_definition.h"
#include "record/address_record.h"
#include "tests/support/record_station.h"

namespace {

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Places the number at offset 0, the name at 6 and the abbreviation at 36, then blanks the record
// out to 116 bytes; Padded's resize also cuts any value longer than its field.
std::string RecordOf(const Address& a) {
  std::string record = Padded(a.custNo, 6) + Padded(a.name, 30) + Padded(a.abbrev, 6);
  return Padded(record, 116);
}

void Expect(const char* what, int status) {
  if (status != 0) throw std::runtime_error(std::string(what) + " answered " + std::to_string(status));
}

}  // namespace

std::vector<Address> Numbered(int n) {
  std::vector<Address> out;
  for (int i = 1; i <= n; ++i) {
    // For i = 4 this gives letter B, number "04" and id "r4", so the customer number is "    r4"
    // (padded to six), the name "Customer 04" and the abbreviation "B04".
    const char letter = i <= 3 ? 'A' : i <= 8 ? 'B' : i == 9 ? 'C' : 'D';
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    const std::string id = "r" + std::to_string(i);
    out.push_back({std::string(6 - id.size(), ' ') + id, "Customer " + number, letter + number});
  }
  return out;
}

void RecordingManager::Call(std::int16_t& operation, std::int16_t& status, std::span<char> positionBlock,
                            std::span<char> data, std::int16_t& dataLength, std::string& keyBuffer,
                            std::int16_t& keyNumber) {
  // The inputs are copied before forwarding because status, dataLength and keyBuffer are passed by
  // reference and may be rewritten; statusOut is added once the answer is known.
  CallRecord record{operation, keyNumber, dataLength, status, 0,
                    std::all_of(positionBlock.begin(), positionBlock.end(), [](char c) { return c == ' '; }),
                    keyBuffer};
  // seen_ counts only calls of the chosen operation, so nth is 1-based among them and the failure
  // fires once; the failed call never reaches the engine, which stays as the previous call left
  // it.
  if (operation == failOperation_ && ++seen_ == failNth_)
    status = failStatus_;
  else
    real_.Call(operation, status, positionBlock, data, dataLength, keyBuffer, keyNumber);
  record.statusOut = status;
  calls.push_back(record);
}

std::string CallRuns(const std::vector<RecordingManager::CallRecord>& calls, std::size_t from, std::size_t to) {
  auto letter = [](std::int16_t op) {
    switch (op) {
      case rm::kOpen: return 'O';
      case rm::kClose: return 'C';
      case rm::kGetFirst: return 'F';
      case rm::kGetLast: return 'L';
      case rm::kGetNext: return 'N';
      case rm::kGetPrevious: return 'P';
      case rm::kGetGreaterOrEqual: return 'G';
      case rm::kBeginRead: return 'B';
      case rm::kEndRead: return 'E';
      default: return '?';
    }
  };
  std::string out;
  // Groups consecutive equal operations as letter and count: Open, Begin Read, Get First, seven
  // Get Next, seven Get Previous and End Read give "O1 B1 F1 N7 P7 E1"; an empty range gives an
  // empty string.
  for (std::size_t i = from; i < to;) {
    std::size_t j = i;
    while (j < to && calls[j].operation == calls[i].operation) ++j;
    if (!out.empty()) out += ' ';
    out += letter(calls[i].operation) + std::to_string(j - i);
    i = j;
  }
  return out;
}

AddressFileFixture::AddressFileFixture() : file(dir.File("addresses.dat")) {}

void AddressFileFixture::Create(const std::vector<Address>& addresses) {
  if (rm::CreateKeyedFile(file, AddressFileDefinition()) != 0) throw std::runtime_error("cannot create " + file);
  // Inserts go to the engine directly, not through manager, so setup never shows in manager.calls
  // or advances a FailNth count.
  RecordStation s(*engine);
  Expect("open", s.Open(file));
  for (const Address& a : addresses) Expect("insert", s.Put(rm::kInsert, RecordOf(a)));
  Expect("close", s.Close());
}

void Session::Pattern() {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      screen.Put(r, c, {static_cast<std::uint8_t>('!' + (r * 7 + c) % 90), static_cast<std::uint8_t>((r + 3 * c) % 256)});
  screen.cursorRow = 5;
  screen.cursorCol = 9;
}

std::int16_t Session::Run(RecordingManager& manager, const std::string& file, const std::vector<term::Key>& keys,
                          std::int16_t resultIn) {
  // Keys are queued before the call because the window reads them from the terminal; the trailing
  // ESC ends any run the keys leave open. Entry k+1 of each wait vector follows key k, and entry 0
  // holds the first page.
  for (const term::Key& k : keys) terminal.Press(k);
  terminal.Press(term::keys::Esc);
  terminal.onWait = [this, &manager](const term::TextScreen& s) {
    waits.push_back(s);
    callsAtWait.push_back(manager.calls.size());
    readsAtWait.push_back(rm::TallyOf(manager.Real()).readTransactions);
  };
  LookupEnvironment env{con, helpers, &manager};
  std::int16_t result = resultIn;
  LookupAddress(env, chosen, kHighlight, kWindow, file, result);
  failedStatus = env.failedStatus;
  return result;
}

std::string Session::List(const term::TextScreen& screen) {
  std::string out;
  for (int row = 12; row <= 19; ++row) {
    std::string number = Cells(screen, row, 17, 22);
    number.erase(0, number.find_first_not_of(' '));
    number.erase(number.find_last_not_of(' ') + 1);
    const bool blank = Cells(screen, row, 16, 63) == std::string(48, ' ');
    std::string shown = blank ? "-" : number;
    // A line is blank only when all 48 cells are spaces, and the highlight is read from the
    // attribute of its first cell.
    if (screen.At(row, 16).attr == kHighlight) shown = "[" + shown + "]";
    out += (out.empty() ? "" : " ") + shown;
  }
  return out;
}

int Session::Bells() const {
  return static_cast<int>(std::count_if(terminal.sounds.begin(), terminal.sounds.end(),
                                        [](const term::Sound& s) { return s.kind == term::Sound::kBell; }));
}

std::string Cells(const term::TextScreen& screen, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(screen.At(row, c).ch);
  return out;
}

// Compares cells only; cursor position and visibility are checked separately by the tests.
bool SameCells(const term::TextScreen& a, const term::TextScreen& b) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (!(a.At(r, c) == b.At(r, c))) return false;
  return true;
}

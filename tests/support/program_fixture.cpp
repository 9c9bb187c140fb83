/*
 * Builds an empty address file and a lettered control file in the fixture's temporary folder, then
 * works on the address file through a RecordStation as another program would. Start runs the
 * program on the scripted terminal. AddRecords and Records each open, use and close a station of
 * their own.
 */
#include "tests/support/program_fixture.h"

#include <stdexcept>

#include "NA/run.h"
#include "NA/storage/shipping_address.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "record/address_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/record_station.h"
#include "tests/support/station_files.h"

namespace {

// Room beyond the 116 bytes, so that a longer record shows.
constexpr std::size_t kStationBuffer = 128;

}  // namespace

// The pointers follow the order of kShippingAddressFields, and the loop runs over that table's
// size, so the array must hold one entry per field. LeftJustify pads or cuts each value to its
// field's width.
std::string AddressRecord(const std::string& custNo, const std::string& name, const std::string& abbrev,
                          const std::string& address1, const std::string& address2, const std::string& city,
                          const std::string& state, const std::string& zip, const std::string& credit) {
  const std::string* values[] = {&custNo, &name, &abbrev, &address1, &address2, &city, &state, &zip, &credit};
  std::string record;
  for (std::size_t i = 0; i < kShippingAddressFields.size(); ++i)
    record += LeftJustify(*values[i], static_cast<std::size_t>(kShippingAddressFields[i].width));
  return record;
}

// addressFile and controlFile are built from dir, which the header declares first, so the folder
// exists before they are. ctx is made only once both files are written.
ProgramFixture::ProgramFixture() : addressFile(dir.File("ADDRESS.DAT")), controlFile(dir.File("CONTROL.DAT")) {
  CreateAddressFile(addressFile);
  WriteLetteredControlFile(controlFile);
  ctx = StationContext(addressFile, controlFile);
}

void ProgramFixture::AddRecords(const std::vector<std::string>& records) {
  // The 128-byte buffer goes in as the data length of every call, so an insert always sends the
  // whole buffer.
  RecordStation h(*manager, kStationBuffer);
  if (h.Open(addressFile) != 0) throw std::runtime_error("cannot open the address file");
  for (const std::string& r : records) {
    // Each record is copied to the front of the buffer, and a record longer than the buffer is
    // refused.
    if (r.size() > h.data.size()) throw std::runtime_error("a record longer than the buffer");
    std::copy(r.begin(), r.end(), h.data.begin());
    if (h.Call(rm::kInsert) != 0) throw std::runtime_error("cannot insert " + r.substr(0, 6));
  }
  h.Call(rm::kClose);
}

std::vector<std::string> ProgramFixture::Records(int key) {
  RecordStation h(*manager, kStationBuffer);
  if (h.Open(addressFile) != 0) throw std::runtime_error("cannot open the address file");
  std::vector<std::string> out;
  // Reads in the order of `key` until the first nonzero status. An empty file gives an empty
  // vector, and an error also ends the list.
  for (int st = h.Call(rm::kGetFirst, static_cast<std::int16_t>(key)); st == 0;
       st = h.Call(rm::kGetNext, static_cast<std::int16_t>(key)))
    out.push_back(h.Record());
  h.Call(rm::kClose);
  return out;
}

std::string ProgramFixture::ControlFileBytes() const { return ReadBytes(controlFile); }

// Start replaces any NaState made before. The program reaches records through `failing`, which
// wraps `manager`.
std::string ProgramFixture::Start() {
  na = std::make_unique<NaState>(ctx, screen, terminal, &failing, log);
  if (controlFileCalls != nullptr) na->controlFileCalls = controlFileCalls;
  try {
    return RunProgram(*na);
  } catch (const term::ScriptExhausted&) {
    return "";
  }
}

#include "tests/support/program_fixture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "NA/run.h"
#include "NA/storage/shipping_address.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "tests/support/record_handle.h"
#include "record/address_record.h"

std::string AddressRecord(const std::string& custNo, const std::string& name, const std::string& abbrev,
                          const std::string& address1, const std::string& address2, const std::string& city,
                          const std::string& state, const std::string& zip, const std::string& credit) {
  const std::string* values[] = {&custNo, &name, &abbrev, &address1, &address2, &city, &state, &zip, &credit};
  std::string record;
  for (std::size_t i = 0; i < kShippingAddressFields.size(); ++i)
    record += LeftJustify(*values[i], static_cast<std::size_t>(kShippingAddressFields[i].width));
  return record;
}

ProgramFixture::ProgramFixture() : addressFile(dir.File("ADDRESS.DAT")), controlFile(dir.File("CONTROL.DAT")) {
  if (rm::CreateKeyedFile(addressFile, AddressFileDefinition()) != 0)
    throw std::runtime_error("cannot create the address file");
  // Four records, each of its own letter, so that a stray write shows.
  std::ofstream control(controlFile, std::ios::binary);
  for (char c : {'a', 'b', 'c', 'd'}) control << std::string(128, c);
  control.close();

  ctx.AddressFileName = addressFile;
  ctx.ControlFileName = controlFile;
  ctx.HeaderName = "ACME PARCEL";
  ctx.HeaderDate = "12-12-26";
  ctx.HighlightAttr = 0x70;
  ctx.WindowAttr = 0x1F;
}

void ProgramFixture::AddRecords(const std::vector<std::string>& records) {
  RecordHandle h(*manager);
  h.key = addressFile;
  if (h.Call(rm::kOpen) != 0) throw std::runtime_error("cannot open the address file");
  for (const std::string& r : records) {
    if (r.size() > h.data.size()) throw std::runtime_error("a record longer than the buffer");
    std::copy(r.begin(), r.end(), h.data.begin());
    if (h.Call(rm::kInsert) != 0) throw std::runtime_error("cannot insert " + r.substr(0, 6));
  }
  h.Call(rm::kClose);
}

std::vector<std::string> ProgramFixture::Records(int key) {
  RecordHandle h(*manager);
  h.key = addressFile;
  if (h.Call(rm::kOpen) != 0) throw std::runtime_error("cannot open the address file");
  std::vector<std::string> out;
  for (std::int16_t st = h.Call(rm::kGetFirst, static_cast<std::int16_t>(key)); st == 0;
       st = h.Call(rm::kGetNext, static_cast<std::int16_t>(key)))
    out.push_back(h.Record());
  h.Call(rm::kClose);
  return out;
}

std::string ProgramFixture::ControlFileBytes() const {
  std::ifstream in(controlFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ProgramFixture::Start() {
  na = std::make_unique<NaState>(ctx, screen, terminal, &failing);
  if (controlFileCalls != nullptr) na->controlFileCalls = controlFileCalls;
  try {
    return RunProgram(*na);
  } catch (const term::ScriptExhausted&) {
    return "";
  }
}

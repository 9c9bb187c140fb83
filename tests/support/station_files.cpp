/*
 * Makes the files a station test runs on. The control file is four 128-byte records of 'a', 'b',
 * 'c' and 'd', 512 bytes in all.
 */
#include "tests/support/station_files.h"

#include <fstream>
#include <stdexcept>

#include "platform/recordmanager/keyed_file_tools.h"
#include "record/address_record.h"

void CreateAddressFile(const std::string& path) {
  if (rm::CreateKeyedFile(path, AddressFileDefinition()) != 0) throw std::runtime_error("cannot create " + path);
}

void WriteLetteredControlFile(const std::string& path) {
  std::ofstream control(path, std::ios::binary | std::ios::trunc);
  for (char c : {'a', 'b', 'c', 'd'}) control << std::string(128, c);
  // A failure to open the file also shows here, since the stream stays failed.
  if (!control.flush()) throw std::runtime_error("cannot write " + path);
}

// The heading, date and attributes are the values the tests look for on screen.
suite::SuiteContext StationContext(const std::string& addressFile, const std::string& controlFile) {
  suite::SuiteContext ctx;
  ctx.AddressFileName = addressFile;
  ctx.ControlFileName = controlFile;
  ctx.HeaderName = "ACME PARCEL";
  ctx.HeaderDate = "12-12-26";
  ctx.HighlightAttr = 0x70;
  ctx.WindowAttr = 0x1F;
  return ctx;
}

#include "record/zip_rule.h"

namespace {

// A ZIP code of the United States: looked up in the zone table by its first
// three digits; any other length is a postal code, of which only the shape
// is tested.
constexpr std::size_t kZipCodeLength = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits 1 to 9 are worth 1 to 9; every other character, the digit 0
// included, and a missing one are worth 0.
int ValueAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  const char c = text[i];
  return c >= '1' && c <= '9' ? c - '0' : 0;
}

}  // namespace

std::optional<int> ZipZone(std::string_view zip, const suite::ZoneTable& zones) {
  if (zip.size() < 3 || !IsDigit(zip[0]) || !IsDigit(zip[1]) || !IsDigit(zip[2])) return std::nullopt;
  const int i = zip[0] - '0' + 1, j = zip[1] - '0' + 1, k = zip[2] - '0' + 1;
  if (!zones.Admits(i, j, k)) return std::nullopt;
  return zones.At(i, j, k);
}

bool ZipPrefixOnFile(std::string_view zip, const suite::ZoneTable& zones) {
  const std::optional<int> zone = ZipZone(zip, zones);
  return zone && *zone - 1 >= 1 && *zone - 1 <= 7;
}

bool ZipShapeLooksRight(std::string_view zip) { return ValueAt(zip, 1) > 0 && ValueAt(zip, 0) == 0; }

ZipVerdict JudgeZip(std::string_view zip, const suite::ZoneTable& zones) {
  if (zip.size() != kZipCodeLength) return JudgeZipShape(zip);
  return ZipPrefixOnFile(zip, zones) ? ZipVerdict::Accepted : ZipVerdict::NotOnFile;
}

ZipVerdict JudgeZipShape(std::string_view zip) {
  if (zip.size() == kZipCodeLength) return ZipVerdict::Accepted;
  return ZipShapeLooksRight(zip) ? ZipVerdict::Accepted : ZipVerdict::MayBeIncorrect;
}

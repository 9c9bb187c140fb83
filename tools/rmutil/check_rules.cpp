#include "tools/rmutil/check_rules.h"

#include <algorithm>
#include <cstring>

#include "record/address_record.h"
#include "record/credit_code.h"
#include "record/customer_number.h"
#include "record/field_characters.h"
#include "record/fixed_text.h"
#include "record/zip_rule.h"
#include "tools/rmutil/check_postal_table.h"

namespace rmutil {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (IsLower(c)) c = static_cast<char>(c - 32);
  return out;
}

const RecordField& FieldNamed(const char* name) {
  for (const RecordField& f : kShippingAddressFields)
    if (std::strcmp(f.name, name) == 0) return f;
  return kShippingAddressFields[0];
}

std::string_view FieldOf(std::string_view record, const RecordField& f) {
  return record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
}

void CheckCharacters(const RecordField& f, std::string_view value, std::vector<Finding>& findings) {
  const std::string_view text = TrimRight(value);
  if (std::any_of(text.begin(), text.end(), IsLower))
    findings.push_back({f.name, Shown(text) + " holds lower-case letters"});
  // A customer number is typed to be found; any other field only must not
  // hold a control character (field_characters.h).
  const bool custNo = std::strcmp(f.name, "CustNo") == 0;
  const std::size_t bad = custNo ? FirstCharacterNotInCustNo(text) : FirstCharacterNotInField(text);
  if (bad != std::string_view::npos)
    findings.push_back({f.name, Shown(text) + " holds " + Shown(text.substr(bad, 1)) +
                                    (custNo ? ", which cannot be typed" : ", a control character")});
}

void CheckCustNo(std::string_view custNo, const CheckSettings& settings, std::vector<Finding>& findings) {
  switch (FaultOfStoredCustNo(custNo)) {
    case StoredCustNoFault::None:
      break;
    case StoredCustNoFault::Empty:
      findings.push_back({"CustNo", "empty"});
      return;
    case StoredCustNoFault::BadTemporary:
      findings.push_back({"CustNo", std::string(kBadTemporaryRule)});
      return;
    case StoredCustNoFault::TemporaryNotFromLeft:
      findings.push_back({"CustNo", "a temporary number stored right-justified; the program stores \"* \" and digits "
                                    "from the left"});
      return;
    case StoredCustNoFault::NotRightJustified:
      // Add, Modify and Inquiry right-justify what is typed before they look
      // it up: a number with blanks on its right cannot be found by typing it.
      findings.push_back({"CustNo", "not right-justified"});
      return;
  }
  const std::string_view text = Trim(custNo);
  if (settings.tempAddressCount && ShapeOfCustNo(text) == CustNoShape::Temporary &&
      std::stoi(std::string(text.substr(kTemporaryPrefix.size()))) > *settings.tempAddressCount)
    findings.push_back({"CustNo", "temporary number " + std::string(text) + " is above TempAddressCount " +
                                      std::to_string(*settings.tempAddressCount)});
}

void CheckEmpty(std::string_view record, const RecordField& f, std::vector<Finding>& findings) {
  const bool mustHold = std::strcmp(f.name, "Name") == 0 || std::strcmp(f.name, "AbbrevName") == 0 ||
                        std::strcmp(f.name, "Address1") == 0 || std::strcmp(f.name, "City") == 0;
  if (mustHold && TrimRight(FieldOf(record, f)).empty()) findings.push_back({f.name, "empty"});
}

// Without a zone table, only the shape of a ZIP is judged.
std::string ZipRuleProblem(std::string_view zip, const suite::ZoneTable* zones) {
  switch (zones != nullptr ? JudgeZip(zip, *zones) : JudgeZipShape(zip)) {
    case ZipVerdict::Accepted:
      return {};
    case ZipVerdict::NotOnFile: {
      std::string why;
      if (const std::optional<int> zone = ZipZone(zip, *zones))
        why = "prefix " + std::string(zip.substr(0, 3)) + " has zone " + std::to_string(*zone);
      else if (IsDigit(zip[0]) && IsDigit(zip[1]) && IsDigit(zip[2]))
        why = "prefix " + std::string(zip.substr(0, 3)) + " lies outside the zone table";
      else
        why = "its first three characters are not all digits";
      return "ZIP Code not on file: " + Shown(zip) + " (" + why + ")";
    }
    case ZipVerdict::MayBeIncorrect:
      break;
  }
  return "Zip code may be incorrect: " + Shown(zip) + " (not five characters, nor shaped like a postal code)";
}

std::string BelongingProblem(std::string_view zip, const PostalRegion& region) {
  const std::string code = region.code;
  if (region.country == Country::UnitedStates) {
    if (zip.size() < 3 || !IsDigit(zip[0]) || !IsDigit(zip[1]) || !IsDigit(zip[2]))
      return Shown(zip) + " is not a ZIP code of " + code;
    const int prefix = (zip[0] - '0') * 100 + (zip[1] - '0') * 10 + (zip[2] - '0');
    if (PrefixBelongsTo(prefix, code)) return {};
    const std::string owners = PrefixOwners(prefix);
    return Shown(zip) + " is not a ZIP code of " + code + ": prefix " + std::string(zip.substr(0, 3)) + " belongs to " +
           (owners.empty() ? "no state" : owners);
  }
  const char first = zip[0];
  if (!IsUpperLetter(first)) return Shown(zip) + " is not a postal code of " + code;
  if (std::strchr(region.letters, first) != nullptr) return {};
  const std::string owners = LetterOwners(first);
  return Shown(zip) + " is not a postal code of " + code + ": " + std::string(1, first) + " belongs to " +
         (owners.empty() ? "no province" : owners);
}

}  // namespace

void CheckAddress(std::string_view record, const CheckSettings& settings, std::vector<Finding>& findings) {
  const RecordField& custNoField = FieldNamed("CustNo");
  const RecordField& stateField = FieldNamed("State");
  CheckCustNo(FieldOf(record, custNoField), settings, findings);
  for (const RecordField& f : kShippingAddressFields) {
    CheckEmpty(record, f, findings);
    CheckCharacters(f, FieldOf(record, f), findings);
    if (&f == &stateField) {
      const std::string state = Upper(TrimRight(FieldOf(record, f)));
      if (state.empty())
        findings.push_back({f.name, "empty"});
      else if (FindPostalRegion(state) == nullptr)
        findings.push_back({f.name, Shown(state) + " is not a US state or territory, nor a Canadian province or "
                                                   "territory"});
    }
    if (std::strcmp(f.name, "Zip") == 0) {
      // The form checks the text as the field editor hands it back.
      const std::string_view zip = TrimRight(FieldOf(record, f));
      if (std::string p = ZipRuleProblem(zip, settings.zones); !p.empty()) findings.push_back({f.name, p});
      const std::string state = Upper(TrimRight(FieldOf(record, stateField)));
      if (const PostalRegion* region = FindPostalRegion(state); region != nullptr && !zip.empty())
        if (std::string p = BelongingProblem(Upper(zip), *region); !p.empty()) findings.push_back({f.name, p});
    }
    if (std::strcmp(f.name, "CreditCode") == 0 && !IsCreditCode(FieldOf(record, f)))
      findings.push_back(
          {f.name, Shown(TrimRight(FieldOf(record, f))) + " is not a credit code (" + std::string(kCreditCodeRule) + ")"});
  }
}

}  // namespace rmutil

// The postal regions an address may name in its State field: the states,
// district, territories and military post regions of the United States with
// the three-digit ZIP prefixes each owns, and the provinces and territories of
// Canada with the first letters of their postal codes. Built in from the
// public postal tables (USPS three-digit prefixes, Canada Post's forward
// sortation areas); an address file is checked against it without a network.
#pragma once

#include <string>
#include <string_view>

namespace rmutil {

enum class Country { UnitedStates, Canada };

struct PostalRegion {
  const char* code;      // the two-letter abbreviation, as the State field holds it
  Country country;
  const char* letters;   // Canada: the first letters of its postal codes
};

// The region of a two-letter code in capitals, or nullptr.
const PostalRegion* FindPostalRegion(std::string_view code);

// True when the US region `code` owns the three-digit ZIP prefix.
bool PrefixBelongsTo(int prefix, std::string_view code);

// The codes of the US regions that own the three-digit ZIP prefix (0 to 999),
// joined by ", "; empty when no region owns it.
std::string PrefixOwners(int prefix);

// The codes of the Canadian regions whose postal codes begin with `letter`,
// joined by ", "; empty when none.
std::string LetterOwners(char letter);

}  // namespace rmutil

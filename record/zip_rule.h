// The ZIP code rule of the address entry form, apart from its screen: what the
// form makes of a text entered as ZIP/Postal Code. The form's check and
// rmutil's audit both ask it, so that they always agree.
#pragma once

#include <optional>
#include <string_view>

#include "platform/suite/suite_context.h"

enum class ZipVerdict {
  Accepted,        // passes in silence
  NotOnFile,       // five characters: "ZIP Code not on file. ..."
  MayBeIncorrect,  // any other length: "Warning! Zip code may be incorrect. ..."
};

// The zone table's entry for the first three characters of `zip` when they are
// digits and the table admits them; nothing otherwise.
std::optional<int> ZipZone(std::string_view zip, const suite::ZoneTable& zones);

// True when that entry is 2 to 8: the three-digit prefix is on file.
bool ZipPrefixOnFile(std::string_view zip, const suite::ZoneTable& zones);

// The shape test of a text of another length than five: true when its second
// character is a digit from 1 to 9 and its first is not (a Canadian postal
// code such as K1A 0B1).
bool ZipShapeLooksRight(std::string_view zip);

// The verdict on `zip` as the field editor hands it back (trailing blanks
// removed): five characters are looked up, any other length has its shape tested.
ZipVerdict JudgeZip(std::string_view zip, const suite::ZoneTable& zones);

// The verdict as far as the shape alone tells, where no zone table is at
// hand: five characters pass, since only the table can say more of them.
ZipVerdict JudgeZipShape(std::string_view zip);

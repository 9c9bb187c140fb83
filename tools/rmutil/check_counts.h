// The counts of addresses that the suite keeps beside the address file: the
// context's AddressCount and field 5 of the control file's record 3 (128-byte
// records; the field lies at offset 28, 8 characters of decimal text such as
// " 42"; see NA/storage/control_record.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rmutil {

// Field 5 of record 3 of the control file `path`, as stored. Bytes that a
// file shorter than three records lacks read as blanks, as the program reads
// them. Throws Failure when the file cannot be opened or read.
std::string ControlAddressCountText(const std::string& path);

// The value of a decimal text (" 42", "-7", blanks around it allowed), or
// nothing when the text holds no number or more than one.
std::optional<long> DecimalValue(std::string_view text);

}  // namespace rmutil

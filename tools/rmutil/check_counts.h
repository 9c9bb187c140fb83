// The count of addresses that the suite keeps in the control file, beside the
// context's AddressCount (the layout in record/control_record_layout.h).
#pragma once

#include <string>

namespace rmutil {

// Field 5 of record 3 of the control file `path`, as stored. Bytes that a
// file shorter than three records lacks read as blanks, as the program reads
// them. Throws Failure when the file cannot be opened or read.
std::string ControlAddressCountText(const std::string& path);

}  // namespace rmutil

// The control record: record 3 of the suite's control file, which carries the
// suite's counters. The control file holds records of 128 bytes; record n (from
// 1) lies at byte (n - 1) x 128. Record 3 begins with seven fields, each
// left-justified and padded with blanks, a longer text cut on the right:
//
//   Field  Offset  Width  Written from
//   1           0      2  ControlText1
//   2           2      8  ControlText2
//   3          10     13  ControlText3
//   4          23      5  ShipmentCount as decimal text
//   5          28      8  AddressCount as decimal text
//   6          36      6  ControlText6
//   7          42      4  TempAddressCount as decimal text
//
// Decimal text is a blank then the digits when the value is 0 or more, a minus
// sign then the digits when it is negative. The rest of the record, and every
// other record, is left as it was.
#pragma once

#include <string>

#include "platform/posix/file_calls.h"
#include "platform/suite/suite_context.h"

inline constexpr int kControlRecordLength = 128;
inline constexpr int kControlRecordNumber = 3;

// The decimal text of a 16-bit value: " 42", "-7".
std::string DecimalText(int value);

// Rewrites the seven fields of record 3 from the context, through `calls`. A
// missing control file, or one that cannot be read or written, ends the run
// with the transfer to "ST", ErrorLocation "NA3690" and FileStatus 12 (missing)
// or 2 (any other fault). A file shorter than three records is extended with
// blanks. The file is open only for the length of the call.
void WriteControlRecord(suite::SuiteContext& ctx, posix::FileCalls& calls);

// The same write, but a failure is only reported: false, with ErrorLocation
// and FileStatus set as above, and no transfer.
bool StoreControlRecord(suite::SuiteContext& ctx, posix::FileCalls& calls);

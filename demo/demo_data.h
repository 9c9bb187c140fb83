// The data of the demo suite that is not addresses: the zone table and the
// control file.
#pragma once

#include <string>

#include "platform/suite/suite_context.h"

namespace demo {

// The carrier zone of a three-digit ZIP prefix (0 to 999), as the demo carrier
// ships from central Ohio: 2 near by, up to 8 across the country; 0 for the
// prefixes that the postal service does not use.
int ZoneOfPrefix(int prefix);

// The zone table for the context: bounds 1 to 10 in each dimension, the entry
// (d1 + 1, d2 + 1, d3 + 1) holding the zone of the prefix d1 d2 d3.
suite::ZoneTable DemoZoneTable();

// The context that MN starts the demo with.
suite::SuiteContext DemoContext(int temporaryAddresses);

// A control file of four records of blanks, whose record 3 carries the
// context's counters as the address program writes them
// (record/control_record_layout.h).
std::string ControlFileBytes(const suite::SuiteContext& context);

}  // namespace demo

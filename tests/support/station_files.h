// The files a station of the suite works on, made for a test as the suite
// leaves them for the program: an address file, a control file, and a
// context that names both.
#pragma once

#include <string>

#include "platform/suite/suite_context.h"

// Creates an empty address file at `path`; throws when it cannot.
void CreateAddressFile(const std::string& path);

// A control file of four records, each of its own letter ('a' to 'd'), so
// that a stray write shows.
void WriteLetteredControlFile(const std::string& path);

// A context on these files, with the heading and the lookup window's colours
// that the tests look for.
suite::SuiteContext StationContext(const std::string& addressFile, const std::string& controlFile);

// Private to the library; LoadServerStore (keyed_file_tools.h) is its public
// face. The PostgreSQL store is a module of its own, libna_pgstore.so, which the
// record manager loads the first time a program names a keyed file on a
// server. A station that works on files never maps libpq and the libraries it
// brings (TLS, Kerberos, LDAP and more): they cost a station about half its
// start-up and much of its memory.
//
// The module is looked for in the folder of the running program, as the build
// tree holds it, then in <that folder>/../lib/na/, as installed. No
// environment variable changes where code is loaded from.
#pragma once

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"

namespace rm {

inline constexpr const char* kServerStoreModule = "libna_pgstore.so";
// The Debian package that holds the module apart from the programs
// (cmake/Install.cmake), named when the module is missing.
inline constexpr const char* kServerStorePackage = "na-pgsql";

}  // namespace rm

// What the kernel accounts to processes, read from /proc: CPU time and
// memory of a program's processes and of a server's, for the stations
// benchmark's figures a change and a session.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Nanoseconds the process has run on a processor (the scheduler's account).
long long CpuNs(pid_t pid);

// The server's CPU so far: its postmaster's, every child's alive now, and
// that of the children it has reaped (a backend whose client has gone).
long long ServerCpuNs(pid_t postmaster);

// One process's memory, KiB: its proportional share of every page it maps
// (PSS: shared pages divided among their users), the pages it alone holds
// (private: what its end would give back), and its page tables.
struct ProcessMemory {
  long pssKb = 0;
  long privateKb = 0;
  long pageTablesKb = 0;
};
ProcessMemory MemoryOf(pid_t pid);

// The children of `parent` now, each with its command line as it shows it
// (a server's session names its user, database and client there).
struct Child {
  pid_t pid;
  std::string commandLine;
};
std::vector<Child> ChildrenOf(pid_t parent);

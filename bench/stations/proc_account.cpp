/*
 * Reads per-process kernel accounting from /proc for a given pid. CPU time comes from schedstat,
 * and a server's total adds its reaped children's CPU from stat plus every live child's. Live
 * children are found by scanning each numeric /proc entry for a matching parent pid. Memory is
 * summed from labelled kB lines of smaps_rollup and status.
 */
#include "bench/stations/proc_account.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/file_bytes.h"

namespace {

std::string ProcFile(pid_t pid, const char* name) { return "/proc/" + std::to_string(pid) + "/" + name; }

// CPU of the children the process has reaped (its cutime and cstime), ns.
long long ReapedChildrenCpuNs(pid_t pid) {
  const std::string stat = ReadBytes(ProcFile(pid, "stat"));
  // The command name in parentheses may hold spaces or ')', so fields are counted from the last
  // ')'; +2 skips it and the space after it.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long ticks = 0;
  // After the name: state is field 3; cutime and cstime are 16 and 17.
  for (int n = 3; n <= 17 && fields >> field; ++n)
    if (n >= 16) ticks += std::atoll(field.c_str());
  // Clock ticks to ns: 250 ticks at 100 ticks a second give 250 * 10^9 / 100 = 2.5e9 ns.
  return ticks * 1000000000LL / ::sysconf(_SC_CLK_TCK);
}

// The value in kB of each line "NAME: VALUE kB" of a /proc file that
// starts with one of `names`, summed.
long SumKb(const std::string& text, std::initializer_list<const char*> names) {
  long sum = 0;
  std::istringstream lines(text);
  std::string line;
  // A line matches by prefix, and atol reads the number after it, skipping spaces and stopping at
  // " kB": "Pss:  120 kB" adds 120.
  while (std::getline(lines, line))
    for (const char* name : names)
      if (line.compare(0, std::strlen(name), name) == 0) sum += std::atol(line.c_str() + std::strlen(name));
  return sum;
}

}  // namespace

long long CpuNs(pid_t pid) {
  // The first field of schedstat is the time run on a processor, in ns; a failed read leaves 0.
  std::ifstream in(ProcFile(pid, "schedstat"));
  long long ns = 0;
  in >> ns;
  return ns;
}

std::vector<Child> ChildrenOf(pid_t parent) {
  std::vector<Child> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = ::readdir(proc)) {
    // Non-numeric entries such as "self" parse as 0 and are skipped.
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string stat = ReadBytes(ProcFile(pid, "stat"));
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    // After ')' come the state, then the parent pid.
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent) continue;
    std::string commandLine = ReadBytes(ProcFile(pid, "cmdline"));
    // Arguments are NUL-separated; spaces make one readable line.
    for (char& c : commandLine)
      if (c == '\0') c = ' ';
    children.push_back({pid, commandLine});
  }
  ::closedir(proc);
  return children;
}

long long ServerCpuNs(pid_t postmaster) {
  if (postmaster <= 0) return 0;
  // Adding the reaped children's CPU keeps sessions that have already ended in the total.
  long long total = CpuNs(postmaster) + ReapedChildrenCpuNs(postmaster);
  for (const Child& child : ChildrenOf(postmaster)) total += CpuNs(child.pid);
  return total;
}

ProcessMemory MemoryOf(pid_t pid) {
  const std::string rollup = ReadBytes(ProcFile(pid, "smaps_rollup"));
  ProcessMemory memory;
  memory.pssKb = SumKb(rollup, {"Pss:"});
  memory.privateKb = SumKb(rollup, {"Private_Clean:", "Private_Dirty:"});
  memory.pageTablesKb = SumKb(ReadBytes(ProcFile(pid, "status")), {"VmPTE:"});
  return memory;
}

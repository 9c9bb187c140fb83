// The functions that do rmutil's commands, which the command table
// (command_table.cpp) lists with their names, usage and options. Each throws
// Failure when it cannot be done.
#pragma once

#include "platform/recordmanager/change_history.h"
#include "tools/rmutil/command_line.h"

namespace rmutil {

void Create(const CommandLine& line);
void Stat(const CommandLine& line);
void Load(const CommandLine& line);
void Dump(const CommandLine& line);
void ImportCsv(const CommandLine& line);
void ExportCsv(const CommandLine& line);
void Backup(const CommandLine& line);

// The audit's exit statuses besides failure (1) and wrong usage (2).
inline constexpr int kCheckClean = 0;     // nothing found
inline constexpr int kCheckFindings = 3;  // at least one finding
int Check(const CommandLine& line);
void Copy(const CommandLine& line);
void History(const CommandLine& line);

// Who the changes of a command are by, in the files' history: "rmutil
// <command>" on this station.
inline rm::ChangeAuthor Author(const CommandLine& line) { return rm::ThisStation("rmutil " + line.command); }
// The same for a command that only reads: no login is looked up, as it
// signs nothing; the name still tells a server's administrator who reads.
inline rm::ChangeAuthor Reader(const CommandLine& line) { return rm::ThisStationLoginLater("rmutil " + line.command); }

}  // namespace rmutil

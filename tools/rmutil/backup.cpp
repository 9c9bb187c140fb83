#include <filesystem>
#include <system_error>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "tools/rmutil/commands.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/folder_problem.h"
#include "tools/rmutil/progress.h"

namespace rmutil {

void Backup(const CommandLine& line) {
  // The copy is renamed into place: over the file itself it would stand in
  // for the file under every station that has it open.
  std::error_code error;
  if (std::filesystem::equivalent(line.file, line.destination, error))
    throw Failure(line.file + ": " + line.destination + " is the file itself");
  // A backup stopped by a signal leaves neither the half-made copy nor the
  // private folder it is made in beside DEST, which stays as it was: the
  // record manager registers them with posix::RemoveOnStop.
  Progress progress("backup", "pages");
  rm::BackupObserver observer;
  observer.pages = [&](long done, long total) {
    progress.SetTotal(static_cast<std::uint64_t>(total));
    progress.Set(static_cast<std::uint64_t>(done));
  };
  const rm::BackupResult result = rm::BackupKeyedFile(line.file, line.destination, observer);
  if (result.status == rm::kOk) {
    progress.Finish();
    return;
  }
  if (result.atCopy) {
    const std::string folder = FolderProblem(line.destination, result.status);
    throw Failure(line.file + ": " + line.destination + ": " + (folder.empty() ? StatusText(result.status) : folder));
  }
  throw Failure(line.file + ": " + StatusText(result.status));
}

}  // namespace rmutil

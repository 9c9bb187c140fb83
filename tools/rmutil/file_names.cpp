/*
 * Checks the command line's names against the file system before a command runs. A name given
 * where a file belongs is refused with a Failure when it is a local folder, and backup's DEST that
 * is a folder is completed with FILE's file name. Server names never count as folders, so these
 * checks pass them through unchanged; only backup refuses them outright.
 */
#include "tools/rmutil/file_names.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/recordmanager/keyed_file_tools.h"
#include "tools/rmutil/failure.h"

namespace rmutil {
namespace {

namespace fs = std::filesystem;

// A name of the file system that is a folder (or a link to one).
bool IsFolder(const std::string& name) {
  // Errors from is_directory, a missing name among them, count as not a folder, so nothing is
  // thrown and the name goes on as given.
  std::error_code error;
  return !name.empty() && !rm::IsServerName(name) && fs::is_directory(name, error);
}

void RefuseFolder(const std::string& name, const char* belongs) {
  if (IsFolder(name)) throw Failure(name + ": is a folder, not " + belongs);
}

void RefuseFolder(const std::optional<std::string>& name, const char* belongs) {
  if (name) RefuseFolder(*name, belongs);
}

// What makes a new keyed file wants the new file's name, which a folder can
// hint at.
void RefuseFolderForNewFile(const std::string& name) {
  if (IsFolder(name))
    throw Failure(name + ": is a folder; name the new file in it, such as " + (fs::path(name) / "addresses.dat").string());
}

}  // namespace

CommandLine WithNamesChecked(CommandLine line) {
  // create returns here, so for it only the new-file hint applies and none of the other names are
  // checked.
  if (line.command == "create") {
    RefuseFolderForNewFile(line.file);
    return line;
  }
  RefuseFolder(line.file, "a keyed file");
  if (line.command == "copy") RefuseFolderForNewFile(line.output);
  if (line.command == "load") RefuseFolder(line.input, "a file of records");
  if (line.command == "import-csv") RefuseFolder(line.input, "a CSV file");
  RefuseFolder(line.context, "a suite context file");
  RefuseFolder(line.control, "a control file");
  if (line.command == "backup") {
    for (const std::string& name : {line.file, line.destination})
      if (rm::IsServerName(name))
        throw Failure(rm::NameForPeople(name) +
                      ": backup copies a keyed file in a file; rmutil copy copies one on a server");
    if (IsFolder(line.destination)) {
      // For FILE data/addresses.dat and DEST /backup this gives /backup/addresses.dat; if that
      // name is itself a folder, it is refused.
      line.destination = (fs::path(line.destination) / fs::path(line.file).filename()).string();
      if (IsFolder(line.destination)) throw Failure(line.file + ": " + line.destination + ": is a folder");
    }
  }
  return line;
}

}  // namespace rmutil

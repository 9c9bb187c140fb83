/*
 * Explains a record manager status of file not found or access denied for a local file by naming
 * the file's folder when that folder is missing, is not a folder, or may not be written. In every
 * other case it returns empty.
 */
#include "tools/rmutil/folder_problem.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"

namespace rmutil {

std::string FolderProblem(const std::string& file, int status) {
  if (rm::IsServerName(file) || (status != rm::kFileNotFound && status != rm::kAccessDenied)) return {};
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  const std::string folder = parent.empty() ? "." : parent.string();
  const std::string named = parent.empty() ? "the current folder" : "the folder " + folder;
  if (status == rm::kAccessDenied) {
    // Making a file in a folder takes the right to write it and to pass it.
    if (::access(folder.c_str(), W_OK | X_OK) == 0 || (errno != EACCES && errno != EROFS && errno != EPERM)) return {};
    return named + " may not be written: permission denied (status " + std::to_string(status) + ")";
  }
  std::error_code error;
  const std::filesystem::file_status found = std::filesystem::status(folder, error);
  if (found.type() == std::filesystem::file_type::not_found) return named + " does not exist";
  if (!error && !std::filesystem::is_directory(found)) return folder + " is not a folder";
  return {};
}

}  // namespace rmutil

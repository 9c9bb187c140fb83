#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/recordmanager/backend.h"
#include "tools/rmutil/commands.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/record_reader.h"

namespace rmutil {
namespace {

// Why a new file cannot be made where `file` names it, when the folder it
// would go in is missing: the record manager only answers "file not found",
// which reads as if the file itself were expected. Empty when the folder is
// there, or when the name is a database server's rather than a path.
std::string MissingFolder(const std::string& file) {
  if (file.starts_with("postgresql://") || file.starts_with("postgres://")) return {};
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) return {};
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  if (status.type() == std::filesystem::file_type::not_found)
    return "the folder " + folder.string() + " does not exist";
  if (!error && !std::filesystem::is_directory(status)) return folder.string() + " is not a folder";
  return {};
}

}  // namespace

void Create(const CommandLine& line) {
  if (int st = rm::CreateKeyedFile(line.file, line.definition); st != rm::kOk) {
    if (st == rm::kFileNotFound)
      if (const std::string missing = MissingFolder(line.file); !missing.empty()) throw Failure(line.file + ": " + missing);
    throw Failure(line.file + ": " + StatusText(st));
  }
}

void Stat(const CommandLine& line) {
  RecordReader reader(line.file);
  const rm::FileDefinition& d = reader.Definition();
  std::printf("record length: %d\npage size: %d\nkeys: %zu\n", d.recordLength, reader.PageSize(), d.keys.size());
  for (std::size_t i = 0; i < d.keys.size(); ++i)
    std::printf("key %zu: offset %d, length %d, %s\n", i, d.keys[i].offset, d.keys[i].length,
                d.keys[i].duplicates ? "duplicates" : "unique");
  std::printf("records: %u\n", static_cast<unsigned>(reader.RecordCount()));
}

}  // namespace rmutil

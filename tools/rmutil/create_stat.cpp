#include <cstdio>
#include <string>

#include "platform/recordmanager/keyed_file_tools.h"
#include "tools/rmutil/commands.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/folder_problem.h"
#include "tools/rmutil/record_reader.h"
#include "tools/rmutil/wait_message.h"

namespace rmutil {

void Create(const CommandLine& line) {
  std::string refusal;
  if (int st = rm::CreateKeyedFile(line.file, line.definition, Author(line), &refusal, WaitsOnStandardError()); st != rm::kOk) {
    const std::string folder = FolderProblem(line.file, st);
    throw Failure(line.file + ": " + (folder.empty() ? StatusText(st, line.file, refusal) : folder));
  }
}

void Stat(const CommandLine& line) {
  RecordReader reader(line.file, Reader(line));
  const rm::FileDefinition& d = reader.Definition();
  std::printf("record length: %d\npage size: %d\nkeys: %zu\n", d.recordLength, reader.PageSize(), d.keys.size());
  for (std::size_t i = 0; i < d.keys.size(); ++i)
    std::printf("key %zu: offset %d, length %d, %s\n", i, d.keys[i].offset, d.keys[i].length,
                d.keys[i].duplicates ? "duplicates" : "unique");
  std::printf("records: %u\n", static_cast<unsigned>(reader.RecordCount()));
}

}  // namespace rmutil

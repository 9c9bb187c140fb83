#include <cstdio>
#include <string>

#include "tools/rmutil/bulk_load.h"
#include "tools/rmutil/commands.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/input_file.h"
#include "tools/rmutil/output.h"
#include "tools/rmutil/progress.h"
#include "tools/rmutil/record_reader.h"

namespace rmutil {

// Records of exactly the record length, each followed by one newline or none.
// The first record decides which: a text file of records is then held to a
// newline after every record, so that a line one byte short or long is
// named where it stands rather than shifting every record after it.
void Load(const CommandLine& line) {
  InputFile input(line.input);
  BulkLoad load(line.file, Author(line));
  const std::size_t length = static_cast<std::size_t>(load.Definition().recordLength);
  std::string record(length, ' ');
  std::FILE* in = input.get();
  Progress progress("load", "records");
  progress.SetInput(in);
  int newlines = -1;  // not known yet; then 0 (none) or 1 (after every record)
  for (long number = 1;; ++number) {
    const auto where = [&] { return line.file + ": " + input.Name() + ", record " + std::to_string(number) + ": "; };
    const std::size_t got = std::fread(record.data(), 1, length, in);
    input.CheckRead();
    if (got == 0) break;
    if (got < length)
      throw Failure(where() + "wrong length (" + std::to_string(got) + " bytes, expected " + std::to_string(length) + ")");
    const int next = std::fgetc(in);
    if (newlines < 0) newlines = next == '\n' ? 1 : 0;
    if (newlines == 1 && next != '\n' && next != EOF)
      throw Failure(where() + "wrong length (no newline after its " + std::to_string(length) + " bytes)");
    if (newlines == 0 && next != EOF) std::ungetc(next, in);
    if (int st = load.Insert(record); st != rm::kOk) throw Failure(load.InsertProblem(where(), st));
    progress.Advance();
  }
  load.Commit();
  progress.Finish();
}

void Dump(const CommandLine& line) {
  RecordReader reader(line.file, Reader(line));
  Output out(line.file);
  Progress progress("dump", "records", true);
  progress.SetTotal(reader.RecordCount());
  for (bool more = reader.First(line.key); more; more = reader.Next(line.key)) {
    out.Write(reader.Record());
    out.Write("\n");
    progress.Advance();
  }
  out.Finish();
  progress.Finish();
}

}  // namespace rmutil

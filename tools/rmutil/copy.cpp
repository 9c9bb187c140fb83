// rmutil copy FROM TO: every record of one keyed file into a new, empty one
// of either kind, all or nothing; the way a site moves its addresses from a
// file to a server, and back.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/posix/removed_on_stop.h"
#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "tools/rmutil/commands.h"
#include "tools/rmutil/copy_target.h"
#include "tools/rmutil/failure.h"
#include "tools/rmutil/folder_problem.h"
#include "tools/rmutil/progress.h"
#include "tools/rmutil/record_reader.h"
#include "tools/rmutil/wait_message.h"

namespace rmutil {
namespace {

// The order to copy in: that of the first key admitting duplicates, so that
// equal values of it (the lookup window's order of names) keep their order
// of insertion in the new file; key 0 when no key admits duplicates.
int CopyOrder(const rm::FileDefinition& definition) {
  for (std::size_t i = 0; i < definition.keys.size(); ++i)
    if (definition.keys[i].duplicates) return static_cast<int>(i);
  return 0;
}

// FROM's permission bits and group, for a file; none for a keyed file on a
// server, which has no mode.
std::optional<struct stat> SourceFile(const std::string& source) {
  if (rm::IsServerName(source)) return std::nullopt;
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) throw Failure(source + ": " + std::strerror(errno));
  return st;
}

// A new file made from a keyed file is open to no more people than that
// file: the record manager makes a new file as the umask allows, so while
// this object lives the umask allows only the source's permission bits.
// Nothing for a source on a server: the new file is then made as `create`
// makes it.
class UmaskOfSource {
 public:
  explicit UmaskOfSource(const std::optional<struct stat>& source) {
    if (!source) return;
    old_ = ::umask(0777 & ~(source->st_mode & 0777));
    set_ = true;
  }
  ~UmaskOfSource() {
    if (set_) ::umask(old_);
  }
  UmaskOfSource(const UmaskOfSource&) = delete;
  UmaskOfSource& operator=(const UmaskOfSource&) = delete;

 private:
  mode_t old_ = 0;
  bool set_ = false;
};

}  // namespace

void Copy(const CommandLine& line) {
  RecordReader from(line.file, Reader(line));
  const rm::FileDefinition& definition = from.Definition();
  const std::string& to = line.output;

  const bool toFile = !rm::IsServerName(to);
  const std::optional<struct stat> source = SourceFile(line.file);

  std::string refusal;
  int created;
  NewCopyTarget made;
  {
    // A new file is made and registered for removal by a stop with no stop
    // between. A file is made at once, never waiting for a server, so
    // holding a stop until then costs nothing.
    std::optional<posix::StopSignalsHeld> held;
    if (toFile) held.emplace();
    UmaskOfSource narrowed(source);
    created = rm::CreateKeyedFile(to, definition, Author(line), &refusal, WaitsOnStandardError());
    if (created == rm::kOk && toFile) made.Register(to);
  }
  if (created != rm::kOk && created != rm::kFileExists) {
    const std::string folder = FolderProblem(to, created);
    throw Failure(to + ": " + (folder.empty() ? StatusText(created, to, refusal) : folder));
  }
  std::optional<struct stat> taken;
  if (toFile) taken = TakeCopyTarget(to, source);
  // Abandoned unless committed.
  std::unique_ptr<rm::KeyedFileLoad> target;
  if (int st = rm::KeyedFileLoad::Open(to, Author(line), target, &refusal, WaitsOnStandardError()); st != rm::kOk)
    throw Failure(to + ": " + StatusText(st, to, refusal));
  const auto failed = [&](int st) { return StatusText(st, to, target->LastRefusal()); };
  if (target->Definition() != definition)
    throw Failure(to + ": exists with another definition than " + line.file + "'s");

  // The count is read inside the copy's transaction, which holds off every
  // other writer, so that nothing is added between the check and the copy.
  // The records come from a keyed file of the same definition into an
  // empty one, so none can fail on its own: the store may stream them.
  if (int st = target->BeginCopy(); st != rm::kOk) throw Failure(to + ": " + failed(st));
  // The record manager opened the file by its name, after it was taken.
  if (taken) CheckCopyTargetStill(to, *taken);
  std::int64_t count = 0;
  if (int st = target->CountRecords(count); st != rm::kOk) throw Failure(to + ": " + failed(st));
  if (count != 0) throw Failure(to + ": exists and is not empty (" + std::to_string(count) + " records)");

  const int key = CopyOrder(definition);
  Progress progress("copy", "records");
  progress.SetTotal(from.RecordCount());
  long number = 0;
  for (bool more = from.First(key); more; more = from.Next(key)) {
    ++number;
    if (int st = target->Insert(from.Record()); st != rm::kOk)
      throw Failure(to + ": record " + std::to_string(number) + " of " + line.file + ": " + failed(st));
    progress.Advance();
  }
  if (int st = target->Commit(); st != rm::kOk) throw Failure(to + ": " + failed(st));
  made.Release();
  progress.Finish();
}

}  // namespace rmutil

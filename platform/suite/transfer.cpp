#include "platform/suite/transfer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/safetext/safe_text.h"
#include "platform/suite/context_file.h"

namespace suite {
namespace {

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

[[noreturn]] void Fail(const std::string& line, int status) {
  // The line names a path and a program from the environment and the context.
  std::fprintf(stderr, "%s\n", safetext::SafeText(line).c_str());
  std::fflush(stderr);
  // _exit: the process stands for the program that could not be started, and
  // the state of this one (its open files, its atexit work) is done with.
  std::_Exit(status);
}

}  // namespace

std::string_view ProgramName(Program program) {
  switch (program) {
    case Program::MN: return "MN";
    case Program::ST: return "ST";
    case Program::NA: return "NA";
  }
  return "MN";
}

std::string ContextPath() {
  std::string path = FromEnvironment("SUITE_CONTEXT");
  return path.empty() ? std::string("suite-context.json") : path;
}

std::string SuiteDirectory() {
  std::string dir = FromEnvironment("SUITE_DIR");
  if (!dir.empty()) return dir;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

void TransferTo(Program program, const SuiteContext& context) {
  const std::string name(ProgramName(program));
  // What this program printed must appear before the next program's output.
  // The standard streams write through C's stdio (synchronised with it, as by
  // default), so flushing stdio flushes them too; including <iostream> here
  // would set the streams up in every program at start-up.
  std::fflush(nullptr);

  // Back to the file the context was read from, as resolved then; a context
  // made in memory goes to the context path.
  const std::string file = context.file.empty() ? ContextPath() : context.file;
  std::string error;
  if (!WriteContextFile(file, context, error))
    Fail("cannot hand over to " + name + ": " + error, 1);

  const std::string dir = SuiteDirectory();
  if (dir.empty()) Fail("cannot start " + name + ": the suite's directory is unknown (set SUITE_DIR)", 127);
  const std::string path = dir + "/" + name;
  char* const argv[] = {const_cast<char*>(name.c_str()), nullptr};
  ::execv(path.c_str(), argv);
  Fail("cannot start " + name + " (" + path + "): " + std::strerror(errno), 127);
}

}  // namespace suite

// A program run as its users run it, through the shell, with what it wrote
// to its standard output and error caught in files.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

struct RunResult {
  int exit = -1;  // the exit status; -1 when it did not exit
  std::string out, err;
};

// The shell line that runs `program` with `args`, each quoted (none may hold
// a single quote).
inline std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = program;
  for (const std::string& a : args) line += " '" + a + "'";
  return line;
}

// Runs the shell line `command`, its output and error caught in files of the
// folder `scratch`, its standard input from the file `input` when given.
inline RunResult RunCommand(const std::string& command, const std::string& scratch, const std::string& input = "") {
  const std::string out = scratch + "/out", err = scratch + "/err";
  std::string line = command;
  if (!input.empty()) line += " < '" + input + "'";
  line += " > '" + out + "' 2> '" + err + "'";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
}

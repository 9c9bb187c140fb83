/*
 * Shared helpers for the link tests. They read the server folder that a ctest fixture gives in the
 * environment and the port from DIR/port, build a superuser name that reaches that server through
 * its socket folder, run rmutil with its output caught in a scratch folder, and split text into
 * lines.
 */
#include "link_support.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace linktest {

std::string ServerDir(const char* variable) {
  const char* dir = std::getenv(variable);
  // An empty value counts as unset as well.
  if (dir == nullptr || *dir == '\0')
    throw std::runtime_error(std::string(variable) + " is not set: run the test through ctest, which starts the server");
  return dir;
}

std::string Port(const std::string& dir) {
  std::string port = ReadBytes(dir + "/port");
  while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
  if (port.empty()) throw std::runtime_error("no port in " + dir + "/port");
  return port;
}

std::string SocketUri(const std::string& dir, const std::string& port) {
  return "postgresql:///na_test?host=" + dir + "&port=" + port + "&user=postgres";
}

RunResult Rmutil(const std::vector<std::string>& args, const std::string& scratch) {
  return RunCommand(CommandLine(RMUTIL_PATH, args), scratch);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each newline, so a final newline adds no empty line, while blank lines in the
  // middle are kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace linktest

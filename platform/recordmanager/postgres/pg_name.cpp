/*
 * Splits a PostgreSQL server name into what libpq receives and our own `file` and `wait`
 * parameters, and adds a fallback application name to a connection. ParseServerName finds the
 * parameters where ScanUri finds them and takes `file` and `wait` out. It checks each of them and
 * joins the other parameters back on in their order. WithFallbackApplicationName looks among the
 * same parameters for an existing fallback before it appends a percent-encoded one.
 */
#include "platform/recordmanager/postgres/pg_name.h"

#include <algorithm>
#include <vector>

#include "platform/recordmanager/postgres/pg_uri.h"

namespace rm::pg {
namespace {

bool IsFileNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Empty pieces are kept: "a&&b" gives "a", "", "b"; text without the separator gives itself whole,
// and empty text gives one empty piece.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// Plain digits only (no sign, no blank, no unit), within the bounds.
bool WaitSeconds(std::string_view text, int& seconds) {
  // Four digits at most keep the value under 10000, so the int cannot overflow before the bounds
  // check; leading zeros pass, so "0090" gives 90.
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < kMinWaitSeconds || value > kMaxWaitSeconds) return false;
  seconds = value;
  return true;
}

}  // namespace

bool IsServerName(std::string_view name) { return UriPrefixLength(name) != 0; }

std::string ParseServerName(std::string_view name, ServerName& out) {
  // The parameters begin where libpq finds them: a password may hold a '?'.
  const std::size_t parameters = ScanUri(name).parameters;
  if (parameters == std::string_view::npos) return "the name has no file=NAME parameter";
  // The '?' sits just before the first parameter; the connection keeps only what precedes it.
  const std::size_t question = parameters - 1;
  std::string connection(name.substr(0, question));
  std::string kept;
  std::string file;
  std::string_view wait;
  int files = 0, waits = 0;
  // Parameters other than file and wait are rejoined with '&' in their order:
  // "?host=h&file=f&port=5" leaves "?host=h&port=5".
  for (std::string_view parameter : Split(name.substr(question + 1), '&')) {
    if (parameter.starts_with("file=")) {
      ++files;
      file.assign(parameter.substr(5));
      continue;
    }
    if (parameter.starts_with("wait=")) {
      ++waits;
      wait = parameter.substr(5);
      continue;
    }
    if (!kept.empty()) kept += '&';
    kept += parameter;
  }
  if (files == 0) return "the name has no file=NAME parameter";
  if (files > 1) return "the name has more than one file parameter";
  if (file.empty() || file.size() > kMaxFileName || !std::all_of(file.begin(), file.end(), IsFileNameChar))
    return "the file parameter must be 1 to " + std::to_string(kMaxFileName) +
           " letters, digits or underscores, not \"" + file + "\"";
  if (waits > 1) return "the name has more than one wait parameter";
  // Stays 0 when no wait parameter is given, which is what waitSeconds means by 0.
  int seconds = 0;
  if (waits == 1 && !WaitSeconds(wait, seconds))
    return "the wait parameter must be a whole number of seconds from " + std::to_string(kMinWaitSeconds) + " to " +
           std::to_string(kMaxWaitSeconds) + ", not \"" + std::string(wait) + "\"";
  if (!kept.empty()) connection += "?" + kept;
  // `out` is written only after every check has passed, so a refused name leaves it as it was.
  out.connection = std::move(connection);
  out.file = std::move(file);
  out.waitSeconds = seconds;
  return {};
}

std::string WithFallbackApplicationName(std::string connection, std::string_view program) {
  if (program.empty()) return connection;
  const std::size_t parameters = ScanUri(connection).parameters;
  if (parameters != std::string::npos)
    for (std::string_view parameter : Split(std::string_view(connection).substr(parameters), '&'))
      if (parameter.starts_with("fallback_application_name=")) return connection;
  // Without parameters a '?' begins them; a name already ending in '?' needs no separator;
  // otherwise '&' follows the last one.
  connection += parameters == std::string::npos ? "?"
                : parameters == connection.size() ? ""
                                                  : "&";
  connection += "fallback_application_name=";
  // Percent-encoded: the name is a URI, and a command has a blank.
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : program) {
    const auto byte = static_cast<unsigned char>(c);
    // Unreserved characters pass as they are; any other byte becomes %XX, so "my tool" becomes
    // "my%20tool".
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      connection += c;
    } else {
      connection += '%';
      connection += kHex[byte >> 4];
      connection += kHex[byte & 15];
    }
  }
  return connection;
}

}  // namespace rm::pg

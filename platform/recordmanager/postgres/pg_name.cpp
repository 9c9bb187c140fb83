#include "platform/recordmanager/postgres/pg_name.h"

#include <algorithm>
#include <vector>

namespace rm::pg {
namespace {

bool IsFileNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

constexpr const char* kBlanks = " \t\n\r\f\v";

// The parameters whose values are secrets: the role's password, and the one
// that unlocks the client's TLS key.
bool IsSecret(std::string_view keyword) { return keyword == "password" || keyword == "sslpassword"; }

// `text` with its %XX escapes decoded; a malformed escape stays as it is.
std::string PercentDecoded(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Plain digits only (no sign, no blank, no unit), within the bounds.
bool WaitSeconds(std::string_view text, int& seconds) {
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

bool IsServerName(std::string_view name) {
  return name.starts_with("postgresql://") || name.starts_with("postgres://");
}

std::string ParseServerName(std::string_view name, ServerName& out) {
  const std::size_t question = name.find('?');
  if (question == std::string_view::npos) return "the name has no file=NAME parameter";
  std::string connection(name.substr(0, question));
  std::string kept;
  std::string file;
  std::string_view wait;
  int files = 0, waits = 0;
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
  int seconds = 0;
  if (waits == 1 && !WaitSeconds(wait, seconds))
    return "the wait parameter must be a whole number of seconds from " + std::to_string(kMinWaitSeconds) + " to " +
           std::to_string(kMaxWaitSeconds) + ", not \"" + std::string(wait) + "\"";
  if (!kept.empty()) connection += "?" + kept;
  out.connection = std::move(connection);
  out.file = std::move(file);
  out.waitSeconds = seconds;
  return {};
}

std::string WithFallbackApplicationName(std::string connection, std::string_view program) {
  if (program.empty()) return connection;
  const std::size_t question = connection.find('?');
  if (question != std::string::npos)
    for (std::string_view parameter : Split(std::string_view(connection).substr(question + 1), '&'))
      if (parameter.starts_with("fallback_application_name=")) return connection;
  connection += question == std::string::npos ? "?fallback_application_name=" : "&fallback_application_name=";
  // Percent-encoded: the name is a URI, and a command has a blank.
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : program) {
    const auto byte = static_cast<unsigned char>(c);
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

std::string NameForPeople(std::string_view name) {
  std::string shown(name);
  // user:password@ in the authority part.
  const std::size_t scheme = shown.find("://");
  if (scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(shown.find_first_of("/?", start), shown.size());
    const std::size_t at = shown.rfind('@', end);
    if (at != std::string::npos && at >= start) {
      const std::size_t colon = shown.find(':', start);
      if (colon != std::string::npos && colon < at) shown.replace(colon + 1, at - colon - 1, "***");
    }
    // The parameters, whose names libpq decodes as it does their values.
    for (std::size_t mark = shown.find('?', start); mark != std::string::npos; mark = shown.find('&', mark + 1)) {
      const std::size_t from = mark + 1;
      const std::size_t to = std::min(shown.find('&', from), shown.size());
      const std::size_t equals = shown.find('=', from);
      if (equals < to && IsSecret(PercentDecoded(std::string_view(shown).substr(from, equals - from))))
        shown.replace(equals + 1, to - equals - 1, "***");
    }
    return shown;
  }
  // The keyword = value form of a connection string, a value bare or in
  // single quotes with backslash escapes.
  for (std::size_t at = 0; at < shown.size();) {
    const std::size_t word = shown.find_first_not_of(kBlanks, at);
    if (word == std::string::npos) break;
    const std::size_t wordEnd = std::min(shown.find_first_of("= \t\n\r\f\v", word), shown.size());
    std::size_t value = shown.find_first_not_of(kBlanks, wordEnd);
    if (value == std::string::npos || shown[value] != '=') {
      at = wordEnd + (wordEnd < shown.size() ? 1 : 0);
      continue;
    }
    value = std::min(shown.find_first_not_of(kBlanks, value + 1), shown.size());
    const bool quoted = value < shown.size() && shown[value] == '\'';
    std::size_t valueEnd = quoted ? value + 1 : value;
    while (valueEnd < shown.size()) {
      const char c = shown[valueEnd];
      if (c == '\\') {
        valueEnd += 2;
        continue;
      }
      if (quoted ? c == '\'' : std::string_view(kBlanks).find(c) != std::string_view::npos) break;
      ++valueEnd;
    }
    valueEnd = std::min(valueEnd, shown.size());
    if (IsSecret(std::string_view(shown).substr(word, wordEnd - word))) {
      const std::size_t from = quoted ? value + 1 : value;
      shown.replace(from, valueEnd - from, "***");
      valueEnd = from + 3;
    }
    at = valueEnd + 1;
  }
  return shown;
}

}  // namespace rm::pg

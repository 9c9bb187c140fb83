/*
 * Finds where a connection URI's password, database and parameters lie, and decodes percent
 * escapes. ScanUri skips the scheme with UriPrefixLength, then the user part, then each
 * comma-separated host, and returns offsets into the text it was given, which must outlive any use
 * of them.
 */
#include "platform/recordmanager/postgres/pg_uri.h"

#include <algorithm>

namespace rm::pg {

std::size_t UriPrefixLength(std::string_view text) {
  for (std::string_view prefix : {"postgresql://", "postgres://"})
    if (text.starts_with(prefix)) return prefix.size();
  return 0;
}

UriParts ScanUri(std::string_view uri) {
  constexpr auto npos = std::string_view::npos;
  UriParts parts;
  const std::size_t start = UriPrefixLength(uri);
  std::size_t at = start;
  // user[:password]@ when an '@' comes before any '/'.
  const std::size_t userEnd = uri.find_first_of("@/", start);
  if (userEnd != npos && uri[userEnd] == '@') {
    const std::size_t colon = uri.find(':', start);
    if (colon < userEnd) parts.password = {colon + 1, userEnd};
    at = userEnd + 1;
  }
  // host[:port], or [address][:port], separated by commas.
  char ended = '\0';
  for (;;) {
    if (at < uri.size() && uri[at] == '[') {
      const std::size_t close = uri.find(']', at);
      if (close == npos || (close + 1 < uri.size() && std::string_view(":/?,").find(uri[close + 1]) == npos)) {
        // libpq refuses the name; its parameters are wherever a '?' is.
        const std::size_t question = uri.find('?', at);
        if (question != npos) parts.parameters = question + 1;
        return parts;
      }
      at = close + 1;
    } else {
      // A plain host runs to the first ':', '/', '?' or ','; min clamps npos to the size, so `at`
      // never passes the end.
      at = std::min(uri.find_first_of(":/?,", at), uri.size());
    }
    ended = at < uri.size() ? uri[at] : '\0';
    // A port runs on to the next '/', '?' or ',', so each host leaves `ended` on one of those or
    // on '\0'.
    if (ended == ':') {
      at = std::min(uri.find_first_of("/?,", at + 1), uri.size());
      ended = at < uri.size() ? uri[at] : '\0';
    }
    if (ended != ',') break;
    ++at;
  }
  // With no '?' the database runs to the end of the text, and `ended` becomes '\0', so no
  // parameters are set.
  if (ended == '/') {
    const std::size_t question = std::min(uri.find('?', at + 1), uri.size());
    parts.database = {at + 1, question};
    at = question;
    ended = at < uri.size() ? '?' : '\0';
  }
  if (ended == '?') parts.parameters = at + 1;
  return parts;
}

std::string PercentDecoded(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a '%' with two hex digits after it is decoded: "%41" becomes the one byte 0x41, while
    // "%4g" or a trailing "%4" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace rm::pg

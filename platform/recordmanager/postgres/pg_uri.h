// Where the parts of a connection URI lie, found as libpq finds them, so that
// what we read of a name (its parameters, its password) is what libpq reads:
// the user part ends at the first '@' or '/', so that a password may hold a
// raw '?', '#', ':' or '&'; the hosts end at the first '/' or '?' after it
// (an IPv6 address in brackets may hold either); the database at the next
// '?'; and the parameters are split at '&', each at its first '='.
#pragma once

#include <string>
#include <string_view>

namespace rm::pg {

struct UriSpan {
  std::size_t begin = std::string_view::npos, end = std::string_view::npos;
  bool Found() const { return begin != std::string_view::npos; }
};

struct UriParts {
  UriSpan password;  // between user: and @, when the name has both
  UriSpan database;  // the path after the hosts' '/', up to the parameters
  // Just after the '?' that begins the parameters; npos when there are none.
  std::size_t parameters = std::string_view::npos;
};

// The length of the URI's scheme, "postgresql://" or "postgres://", or 0.
std::size_t UriPrefixLength(std::string_view text);

// The parts of a name that begins with a URI's scheme. A name that libpq
// cannot read (a bracket left open) still gets parameters when it has a '?'
// after its user part, so that its secrets are found all the same.
UriParts ScanUri(std::string_view uri);

// `text` with its %XX escapes decoded; a malformed escape stays as it is.
std::string PercentDecoded(std::string_view text);

}  // namespace rm::pg

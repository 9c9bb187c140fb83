// A server name as messages and logs show it: every password libpq would
// find in it replaced by "***", found as libpq finds it (pg_uri.h for a
// URI; the keyword = value form below), and nothing else changed.
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/recordmanager/postgres/pg_name.h"
#include "platform/recordmanager/postgres/pg_uri.h"

namespace rm::pg {
namespace {

constexpr std::string_view kBlanks = " \t\n\r\f\v";
constexpr std::string_view kMask = "***";
// A database nested deeper than this is shown as a secret whole.
constexpr int kMaxDepth = 8;
// A shorter password is not looked for in a message: it would hide pieces of
// the message's own words, and says little about itself.
constexpr std::size_t kShortestHidden = 3;

bool IsBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

// The parameters whose values are secrets: the role's password, and the one
// that unlocks the client's TLS key. Whatever the letters' case: libpq
// refuses PASSWORD=, but whoever wrote it meant a password.
bool IsSecret(std::string_view keyword) {
  const auto equal = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if ((a[i] >= 'A' && a[i] <= 'Z' ? a[i] - 'A' + 'a' : a[i]) != b[i]) return false;
    return true;
  };
  return equal(keyword, "password") || equal(keyword, "sslpassword");
}

// The passwords met while masking, as the name spells them and as libpq
// reads them; none kept when null.
using Secrets = std::vector<std::string>;

void Keep(Secrets* secrets, std::string_view spelt, std::string read) {
  if (secrets == nullptr) return;
  secrets->emplace_back(spelt);
  // libpq's words for a name it refuses quote what it read as a parameter
  // or a host: a password cut at one of the URI's delimiters, its pieces
  // before and after each.
  for (std::size_t at = spelt.find_first_of("@/?&=:,"); at != std::string_view::npos;
       at = spelt.find_first_of("@/?&=:,", at + 1)) {
    secrets->emplace_back(spelt.substr(0, at));
    secrets->emplace_back(spelt.substr(at + 1));
  }
  secrets->push_back(std::move(read));
}

std::string Masked(std::string_view name, int depth, Secrets* secrets);

// libpq reads a database name that is a URI or holds an '=' as a connection
// string of its own, and a server quotes a database it does not know in its
// refusal: such a name is masked as a name is. Nothing when it holds no secret.
std::optional<std::string> MaskedDatabase(std::string_view database, int depth, Secrets* secrets) {
  if (UriPrefixLength(database) == 0 && database.find('=') == std::string_view::npos) return std::nullopt;
  if (depth >= kMaxDepth) {
    Keep(secrets, database, std::string(database));
    return std::string(kMask);
  }
  std::string masked = Masked(database, depth + 1, secrets);
  if (masked == database) return std::nullopt;
  return masked;
}

// `text` for a part of a URI that ends at one of `special`: those and '%'
// as %XX escapes, everything else as it is.
std::string PercentEncoded(std::string_view text, std::string_view special) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    if (c != '%' && special.find(c) == std::string_view::npos) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

struct Change {
  std::size_t begin, end;
  std::string with;
};

std::string Applied(std::string_view text, const std::vector<Change>& changes) {
  std::string out;
  std::size_t at = 0;
  for (const Change& c : changes) {
    out.append(text.substr(at, c.begin - at));
    out += c.with;
    at = c.end;
  }
  out.append(text.substr(at));
  return out;
}

// Where the parameters begin for a reader who takes an '@' for the user
// part's end wherever it stands: just after the first '?' after `from` whose
// keyword (up to its '=') holds neither '@' nor '/', as a host's or a
// password's text would; npos when none.
std::size_t ParametersAfter(std::string_view uri, std::size_t from) {
  constexpr auto npos = std::string_view::npos;
  for (std::size_t q = uri.find('?', from); q != npos; q = uri.find('?', q + 1)) {
    const std::size_t equals = uri.find('=', q);
    if (equals != npos && uri.substr(q, equals - q).find_first_of("@/") == npos) return q + 1;
  }
  return npos;
}

// The password as whoever wrote the name meant it, which may reach past the
// one libpq reads: libpq ends the user part at the first '@' or '/', so that
// in user:Zp@ssW@host it reads "Zp" (and "ssW@host" as the host) and in
// user:Zpa/ssW@/db no password at all (a host "user", a port "Zpa"), yet
// either would show the rest of the password. Here a ':' before the first
// '@' and the first '/' begins a password that runs to the last '@' before the parameters.
// A database holding an '@' after a port is masked from the port on: a name
// shown with too little beats a password shown.
UriSpan MeantPassword(std::string_view uri, const UriParts& libpq) {
  constexpr auto npos = std::string_view::npos;
  const std::size_t start = UriPrefixLength(uri);
  // The ':' of user:password, not one of a database after the host's '/'
  // (postgresql://h/postgresql://u:pw@h2), nor of an address in brackets.
  const std::size_t firstAt = uri.find('@', start), colon = uri.find(':', start);
  if (firstAt == npos || colon > firstAt || colon > uri.find('/', start) || uri.substr(start).starts_with("["))
    return libpq.password;
  std::size_t end = uri.rfind('@', ParametersAfter(uri, colon));
  if (end == npos || end < colon) return libpq.password;
  if (libpq.password.Found()) end = std::max(end, libpq.password.end);
  return {colon + 1, end};
}

std::string MaskedUri(std::string_view uri, int depth, Secrets* secrets) {
  constexpr auto npos = std::string_view::npos;
  const UriParts parts = ScanUri(uri);
  std::vector<Change> changes;  // in the order of the text
  const UriSpan meant = MeantPassword(uri, parts);
  // What libpq takes for the database and the parameters, unless they lie
  // in the password as meant: then the next '/' and '?' after it.
  UriSpan databaseAt = parts.database;
  std::size_t parameters = parts.parameters;
  if (meant.Found() && meant.end > meant.begin) {
    const std::string_view password = uri.substr(meant.begin, meant.end - meant.begin);
    Keep(secrets, password, PercentDecoded(password));
    if (parts.password.Found() && parts.password.end != meant.end) {
      // libpq quotes its own reading of it in its words.
      const std::string_view read = uri.substr(parts.password.begin, parts.password.end - parts.password.begin);
      Keep(secrets, read, PercentDecoded(read));
    }
    changes.push_back({meant.begin, meant.end, std::string(kMask)});
    if (parameters == npos || parameters <= meant.end) parameters = ParametersAfter(uri, meant.end);
    if (databaseAt.Found() && databaseAt.begin <= meant.end) {
      const std::size_t slash = uri.find('/', meant.end);
      const std::size_t databaseEnd = parameters == npos ? uri.size() : parameters - 1;
      databaseAt = slash < databaseEnd ? UriSpan{slash + 1, databaseEnd} : UriSpan{};
    }
  }
  if (databaseAt.Found()) {
    const std::string_view database = uri.substr(databaseAt.begin, databaseAt.end - databaseAt.begin);
    if (const auto masked = MaskedDatabase(PercentDecoded(database), depth, secrets))
      changes.push_back({databaseAt.begin, databaseAt.end, PercentEncoded(*masked, "?")});
  }
  // Each parameter runs to the next '&'; its keyword to its first '=' (libpq
  // refuses a second one, and all after the first is the value here).
  for (std::size_t from = parameters; from < uri.size();) {
    const std::size_t to = std::min(uri.find('&', from), uri.size());
    const std::size_t equals = uri.find('=', from);
    if (equals < to) {
      const std::string keyword = PercentDecoded(uri.substr(from, equals - from));
      const std::string_view value = uri.substr(equals + 1, to - equals - 1);
      if (IsSecret(keyword) && !value.empty()) {
        Keep(secrets, value, PercentDecoded(value));
        changes.push_back({equals + 1, to, std::string(kMask)});
      } else if (keyword == "dbname") {
        if (const auto masked = MaskedDatabase(PercentDecoded(value), depth, secrets))
          changes.push_back({equals + 1, to, PercentEncoded(*masked, "&=")});
      }
    }
    from = to + 1;
  }
  return Applied(uri, changes);
}

// The end of a value of the keyword = value form that begins at `at`, as
// libpq reads it: in single quotes, or up to a blank; a backslash takes the
// next character as it is, in quotes or not. A quote left open runs to the
// end. `value` takes the value read.
std::size_t ValueEnd(std::string_view text, std::size_t at, std::string& value) {
  const bool quoted = at < text.size() && text[at] == '\'';
  if (quoted) ++at;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\\') {
      if (at + 1 < text.size()) value += text[at + 1];
      at += 2;
      continue;
    }
    if (quoted ? c == '\'' : IsBlank(c)) return quoted ? at + 1 : at;
    value += c;
    ++at;
  }
  return text.size();
}

std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// The keyword = value form: blanks around '=' allowed, values bare or quoted.
std::string MaskedKeywords(std::string_view text, int depth, Secrets* secrets) {
  std::vector<Change> changes;
  for (std::size_t at = 0; at < text.size();) {
    if (IsBlank(text[at])) {
      ++at;
      continue;
    }
    const std::size_t word = at;
    while (at < text.size() && text[at] != '=' && !IsBlank(text[at])) ++at;
    const std::string_view keyword = text.substr(word, at - word);
    const std::size_t equals = std::min(text.find_first_not_of(kBlanks, at), text.size());
    // No '=' after the word: libpq refuses the string here; look on for a
    // secret all the same.
    if (equals == text.size() || text[equals] != '=') continue;
    const std::size_t begin = std::min(text.find_first_not_of(kBlanks, equals + 1), text.size());
    std::string value;
    std::size_t end = ValueEnd(text, begin, value);
    if (IsSecret(keyword)) {
      // A quoted value with more after it than a blank (password='it''s')
      // libpq refuses; whoever wrote it meant all of it as the password.
      while (end < text.size() && !IsBlank(text[end])) end = ValueEnd(text, end, value);
      if (end > begin) {
        Keep(secrets, text.substr(begin, end - begin), value);
        changes.push_back({begin, end, text[begin] == '\'' ? "'***'" : std::string(kMask)});
      }
    } else if (keyword == "dbname") {
      if (const auto masked = MaskedDatabase(value, depth, secrets)) changes.push_back({begin, end, Quoted(*masked)});
    }
    at = end;
  }
  return Applied(text, changes);
}

// The length of a scheme and "://" that libpq does not know: in capitals
// (POSTGRESQL://), or another's (mysql://). libpq and rmutil take such a name
// for a file's, yet whoever wrote user:password@ in it meant a password.
std::size_t OtherSchemeLength(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !letter(name[0])) return 0;
  std::size_t at = 1;
  while (at < name.size() && (letter(name[at]) || (name[at] >= '0' && name[at] <= '9') || name[at] == '+' ||
                              name[at] == '-' || name[at] == '.'))
    ++at;
  return name.substr(at).starts_with("://") ? at + 3 : 0;
}

std::string Masked(std::string_view name, int depth, Secrets* secrets) {
  if (UriPrefixLength(name) != 0) return MaskedUri(name, depth, secrets);
  if (const std::size_t scheme = OtherSchemeLength(name); scheme != 0) {
    // Read as libpq would read it under its own scheme, then shown under its own.
    constexpr std::string_view kOurs = "postgresql://";
    const std::string masked = MaskedUri(std::string(kOurs) + std::string(name.substr(scheme)), depth, secrets);
    return std::string(name.substr(0, scheme)) + masked.substr(kOurs.size());
  }
  return MaskedKeywords(name, depth, secrets);
}

}  // namespace

std::string NameForPeople(std::string_view name) { return Masked(name, 0, nullptr); }

std::string WithoutPasswordsOf(std::string_view name, std::string text) {
  Secrets secrets;
  Masked(name, 0, &secrets);
  // The longest first, so that a spelling that holds another goes whole.
  std::sort(secrets.begin(), secrets.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestHidden) continue;
    for (std::size_t at = 0; (at = text.find(secret, at)) != std::string::npos; at += kMask.size())
      text.replace(at, secret.size(), kMask);
  }
  return text;
}

}  // namespace rm::pg

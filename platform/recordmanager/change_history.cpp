/*
 * Builds the author that signs history entries from the effective user's password-database name
 * and the host name, and turns change kinds into text names and back.
 */
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "platform/recordmanager/change_history.h"

namespace rm {
namespace {

// The effective user's name from the password database, which only the
// administrator writes; the uid when the user has no entry there.
std::string EffectiveLogin() {
  const uid_t uid = ::geteuid();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the size is indeterminate; a 16384-byte buffer is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // With no entry, or an empty name, the uid's digits stand in as the login.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  return std::to_string(uid);
}

std::string HostName() {
  std::array<char, 256> name{};
  // One byte is kept back from gethostname, so the array's last zero stays and data() is
  // terminated even for a truncated name.
  if (::gethostname(name.data(), name.size() - 1) != 0) return "?";
  return name.data();
}

}  // namespace

ChangeAuthor ThisStation(std::string program) { return {std::move(program), EffectiveLogin(), HostName()}; }

ChangeAuthor ThisStationLoginLater(std::string program) { return {std::move(program), "", HostName()}; }

void FillInLogin(ChangeAuthor& author) {
  // Only an empty login is looked up, so a login already set is kept.
  if (author.login.empty()) author.login = EffectiveLogin();
}

std::string_view ChangeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kInsert: return "insert";
    case ChangeKind::kUpdate: return "update";
    case ChangeKind::kDelete: return "delete";
  }
  return "?";
}

std::optional<ChangeKind> ChangeKindFromName(std::string_view name) {
  // Trying each kind through ChangeKindName keeps the two in step; the match is exact and
  // case-sensitive.
  for (ChangeKind kind : {ChangeKind::kInsert, ChangeKind::kUpdate, ChangeKind::kDelete})
    if (ChangeKindName(kind) == name) return kind;
  return std::nullopt;
}

}  // namespace rm

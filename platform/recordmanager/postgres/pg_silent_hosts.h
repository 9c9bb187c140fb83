// The hosts whose server one of a store's connections found silent, and
// when. A station holds a connection for each file it has open (its address
// file, its control file), all to the same server: once one has found that
// server frozen or cut off, the others let go at their next call, before
// sending anything, rather than each spending the seconds it takes to find
// out for itself.
#pragma once

#include <map>
#include <string>

namespace rm::pg {

class SilentHosts {
 public:
  void Mark(const std::string &where, long long atMs) { marked_[where] = atMs; }
  // When `where` was last found silent; 0 when never.
  long long Since(const std::string &where) const {
    const auto found = marked_.find(where);
    return found == marked_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, long long> marked_;
};

}  // namespace rm::pg

#include "platform/recordmanager/server_store.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/server_store_abi.h"
#include "server_store_build.h"

namespace rm {
namespace {

namespace fs = std::filesystem;

struct LoadedStore {
  const NaServerStoreEntry* entry = nullptr;
  std::string problem;
};

// Where the module may be: beside the running program (the build tree, the
// tests, the benchmarks), then in ../lib/na/ from there (installed).
std::vector<fs::path> ModuleCandidates(std::string& problem) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    problem = std::string("cannot load the server store: the running program's folder is unknown (/proc/self/exe: ") +
              error.message() + ")";
    return {};
  }
  const fs::path folder = program.parent_path();
  return {folder / kServerStoreModule, (folder / ".." / "lib" / "na" / kServerStoreModule).lexically_normal()};
}

LoadedStore Load() {
  LoadedStore store;
#ifdef NA_WITHOUT_SERVER_STORE
  store.problem = "cannot load the server store: this build of NA has none (built without NA_SERVER_STORE)";
  return store;
#endif
  const std::vector<fs::path> candidates = ModuleCandidates(store.problem);
  if (candidates.empty()) return store;
  // The first module found is the one used: one beside the program that does
  // not load is reported, not passed over for an installed one.
  for (const fs::path& path : candidates) {
    if (access(path.c_str(), F_OK) != 0) continue;
    // Never closed: the stores it makes and their connections live in it
    // until the process ends.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      // dlerror() begins with the path, most of the time, which the line
      // already names.
      std::string why = dlerror();
      if (why.starts_with(path.string() + ": ")) why.erase(0, path.string().size() + 2);
      store.problem = "cannot load the server store " + path.string() + ": " + why;
      return store;
    }
    auto entryPoint = reinterpret_cast<const NaServerStoreEntry* (*)()>(dlsym(module, kServerStoreEntrySymbol));
    const NaServerStoreEntry* entry = entryPoint == nullptr ? nullptr : entryPoint();
    if (entry == nullptr || entry->build == nullptr) {
      store.problem = "cannot load the server store " + path.string() + ": it is not NA's server store module";
      return store;
    }
    if (std::strcmp(entry->build, kServerStoreBuild) != 0) {
      store.problem = "cannot load the server store " + path.string() +
                      ": it comes from another build of NA (build " + entry->build + ", this program's " +
                      kServerStoreBuild + "); install the module built with this program";
      return store;
    }
    store.entry = entry;
    return store;
  }
  store.problem = "cannot load the server store: no " + candidates[0].string() + " nor " + candidates[1].string() +
                  "; install the package " + kServerStorePackage + ", which holds it";
  return store;
}

const LoadedStore& Loaded() {
  static const LoadedStore store = Load();
  return store;
}

// What a server name reaches when the module did not load: every Open and
// Create returns kIoError, as for a server that cannot be reached.
class MissingServerStore final : public Backend {
 public:
  explicit MissingServerStore(std::string problem) : problem_(std::move(problem)) {}
  int Identify(const std::string&, std::string&) override { return Refuse(); }
  int Open(const std::string&, std::unique_ptr<StoreFile>&) override { return Refuse(); }
  int Create(const std::string&, const FileDefinition&) override { return Refuse(); }
  std::string TakeRefusal() override { return std::exchange(noted_, std::string()); }

 private:
  int Refuse() {
    noted_ = problem_;
    return kIoError;
  }
  std::string problem_, noted_;
};

}  // namespace

const std::string& LoadServerStore() { return Loaded().problem; }

std::shared_ptr<Backend> MakePostgresBackend(ChangeAuthor author, SharedWaitObserver waits) {
  const LoadedStore& store = Loaded();
  if (store.entry == nullptr) return std::make_shared<MissingServerStore>(store.problem);
  FillInLogin(author);  // the module takes the author as it is
  return std::shared_ptr<Backend>(store.entry->make(&author, &waits));
}

}  // namespace rm

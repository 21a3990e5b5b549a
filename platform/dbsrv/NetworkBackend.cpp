/*
 * Loads the network backend's shared module on first use and resolves its open and ping entry
 * points, once per process. Loaded() keeps the result in a function-local static under
 * std::call_once; OpenNetworkStore and NetworkServerAnswers both go through it. A failed load is
 * recorded with its reason and not retried, and the module is never unloaded.
 */
#include "dbsrv/NetworkBackend.h"

#include "dbsrv/Errors.h"
#include "dbsrv/NetworkModule.h"

#include <dlfcn.h>

#include <mutex>

namespace vdbsrv {

namespace {

// The module's entry points, resolved once; the module stays loaded for the
// process's life (stores it made may outlive any one caller).
struct Module {
  // Both pointers are set together or both left null, so callers test one of them.
  NetworkOpenFunction open = nullptr;
  NetworkPingFunction ping = nullptr;
  std::string failure;  // why it could not be loaded
};

std::string ModulePath() {
  // Beside this library, wherever it was installed or built.
  Dl_info info{};
  // dladdr on a function of this library finds the library's own file; failing that, the bare name
  // lets dlopen search its usual paths.
  if (::dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr) {
    return kNetworkModuleName;
  }
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  // A library at /usr/lib/libx.so yields "/usr/lib/" followed by the module name.
  return slash == std::string::npos ? std::string(kNetworkModuleName)
                                    : path.substr(0, slash + 1) + kNetworkModuleName;
}

const Module& Loaded() {
  static Module module;
  static std::once_flag once;
  // call_once lets concurrent first callers load the module only once; later calls return the
  // stored outcome.
  std::call_once(once, [] {
    const std::string path = ModulePath();
    // RTLD_NOW binds all of the module's symbols at once, so unresolved dependencies fail here
    // rather than in a later call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      module.failure = why != nullptr ? why : path;
      return;
    }
    module.open = reinterpret_cast<NetworkOpenFunction>(::dlsym(handle, kNetworkOpenSymbol));
    module.ping = reinterpret_cast<NetworkPingFunction>(::dlsym(handle, kNetworkPingSymbol));
    // A module that lacks either entry point is treated like one that did not load.
    if (module.open == nullptr || module.ping == nullptr) {
      module.failure = path + ": not the network backend";
      module.open = nullptr;
      module.ping = nullptr;
    }
  });
  return module;
}

}  // namespace

std::unique_ptr<Store> OpenNetworkStore(const std::string& host, const std::string& port,
                                        const std::string& database, const std::string& user,
                                        const std::string& password) {
  const Module& module = Loaded();
  if (module.open == nullptr) {
    // The -100 message keeps the loader's reason after its standard text.
    Error e = MakeError(errEngineNotRunning);
    e.message += " (the network backend cannot be loaded: " + module.failure + ")";
    throw ServerError(e);
  }
  // The returned pointer takes ownership of the store the module created.
  return std::unique_ptr<Store>(module.open(host, port, database, user, password));
}

bool NetworkServerAnswers(const std::string& host, const std::string& port) {
  const Module& module = Loaded();
  // An unloaded module counts as no server answering.
  return module.ping != nullptr && module.ping(host, port);
}

}  // namespace vdbsrv

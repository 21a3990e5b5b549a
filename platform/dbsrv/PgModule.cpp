// The entry points of the network backend's module (see NetworkBackend.h).
#include "dbsrv/NetworkModule.h"
#include "dbsrv/PgStore.h"

extern "C" {

// Connects at once: the store's constructor sets the session options and installs the catalog
// views, and a refused connection throws ServerError instead of returning null.
__attribute__((visibility("default"))) vdbsrv::Store* vdbsrv_network_open(const std::string& host,
                                                                          const std::string& port,
                                                                          const std::string& database,
                                                                          const std::string& user,
                                                                          const std::string& password) {
  // The caller receives the new store and owns it.
  return new vdbsrv::PgStore(host, port, database, user, password);
}

__attribute__((visibility("default"))) bool vdbsrv_network_ping(const std::string& host, const std::string& port) {
  // True whenever a server answers, even one that rejects connections (PQPING_REJECT); an empty
  // port leaves libpq's default, and the attempt gives up after ten seconds.
  return vdbsrv::PgStore::Ping(host, port);
}

}  // extern "C"

// The loader calls them through these types.
[[maybe_unused]] static constexpr vdbsrv::NetworkOpenFunction kOpenHasItsType = &vdbsrv_network_open;
// Taking each entry point's address as these types makes a changed signature fail to compile.
[[maybe_unused]] static constexpr vdbsrv::NetworkPingFunction kPingHasItsType = &vdbsrv_network_ping;

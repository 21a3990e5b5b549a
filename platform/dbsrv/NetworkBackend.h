// The network backend lives in a module of its own (libvdbsrv_pg.so, beside
// this library) that is loaded at the first connection to, or ping of, a
// network server. Its client library and the twenty-odd libraries that one
// needs would otherwise be mapped and bound at every program's start, for
// the embedded databases that most programs only ever use.
#pragma once

#include "dbsrv/Store.h"

#include <memory>
#include <string>

namespace vdbsrv {

// Connects to the server at host and port; throws ServerError as the store
// does, or -100 when the backend's module cannot be loaded.
std::unique_ptr<Store> OpenNetworkStore(const std::string& host, const std::string& port,
                                        const std::string& database, const std::string& user,
                                        const std::string& password);

// True when a server answers at host and port; false too when the module
// cannot be loaded.
bool NetworkServerAnswers(const std::string& host, const std::string& port);

}  // namespace vdbsrv

// What the network backend's module exports, for the loader and the module
// to agree on. The functions have C names so that they can be looked up;
// they take and throw C++ types (both sides are built together).
#pragma once

#include <string>

namespace vdbsrv {

class Store;

inline constexpr const char* kNetworkModuleName = "libvdbsrv_pg.so";
inline constexpr const char* kNetworkOpenSymbol = "vdbsrv_network_open";
inline constexpr const char* kNetworkPingSymbol = "vdbsrv_network_ping";

// A new store connected to the server (the caller owns it); throws ServerError.
using NetworkOpenFunction = Store* (*)(const std::string& host, const std::string& port,
                                       const std::string& database, const std::string& user,
                                       const std::string& password);
using NetworkPingFunction = bool (*)(const std::string& host, const std::string& port);

}  // namespace vdbsrv

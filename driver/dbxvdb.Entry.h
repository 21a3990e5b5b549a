// The entry point the framework calls after loading the library by file
// name: a driver for the client library VendorLib, with one reference for
// the caller. ResourceFile is ignored.
#pragma once

#include "dbx/ISQLDriver.h"

#define VDB_DRIVER_EXPORT __attribute__((visibility("default")))

extern "C" VDB_DRIVER_EXPORT dbx::SQLResult getSQLDriverVDB(const char* VendorLib, const char* ResourceFile,
                                                            dbx::ISQLDriver** Driver) noexcept;

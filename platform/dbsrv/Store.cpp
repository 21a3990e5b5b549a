/*
 * Keeps one process-wide count of rows received, added to and read with relaxed atomic operations.
 */
#include "dbsrv/Store.h"

#include <atomic>

namespace vdbsrv {

namespace {
std::atomic<uint64_t> gRowsReceived{0};
}  // namespace

uint64_t RowsReceived() { return gRowsReceived.load(std::memory_order_relaxed); }

void AddRowsReceived(uint64_t rows) { gRowsReceived.fetch_add(rows, std::memory_order_relaxed); }

}  // namespace vdbsrv

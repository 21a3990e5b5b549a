// The backends a test body runs against: an embedded database file, or a
// database of the test's own in the program's PostgreSQL cluster. A suite
// takes the backend as its test parameter, writes TEST_P and instantiates
// itself with INSTANTIATE_BACKENDS(Suite); its tests are named …/Embedded and
// …/PostgreSQL. The PostgreSQL ones of a program run in one process, on one
// cluster (see vdb_add_test_module's POSTGRESQL option).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace pgtest {

enum class Backend { Embedded, PostgreSQL };

// The test name's suffix: "Embedded" or "PostgreSQL".
inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::PostgreSQL ? "PostgreSQL" : "Embedded";
}

}  // namespace pgtest

#define INSTANTIATE_BACKENDS(Suite)                                                               \
  INSTANTIATE_TEST_SUITE_P(, Suite,                                                               \
                           ::testing::Values(::pgtest::Backend::Embedded, ::pgtest::Backend::PostgreSQL), \
                           ::pgtest::BackendName)

// Skips a test (or the rest of one) on PostgreSQL, naming why by a category:
//   "embedded-only: <what>"  behaviour of the embedded engine and its files;
//   "SQLite SQL"             statements in the embedded engine's own SQL;
//   "server objects: <what>" the server's own procedures, alerts, catalog,
//                            which live in the embedded engine only so far;
//   "pending: <what>"        what the PostgreSQL store does not do yet.
// The fixture has OnPostgres().
#define SKIP_ON_POSTGRESQL(category) \
  if (OnPostgres()) GTEST_SKIP() << "PostgreSQL skips [" category "]"

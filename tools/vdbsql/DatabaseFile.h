// Making a new database file for --create.
#pragma once

#include <string>

namespace vdbsql {

// Runs vdbinit (the one beside this program, else from PATH) to create File
// with User and Password as its DBA; reports a failure on stderr.
bool CreateDatabaseFile(const std::string& File, const std::string& User, const std::string& Password);

}  // namespace vdbsql

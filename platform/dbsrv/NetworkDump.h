// A copy of a network server's database made by the server's own dump
// program (pg_dump, of Debian's postgresql-client) in its custom format:
// every object and row as one consistent snapshot, restorable with
// pg_restore. The program runs with the connection's server, database,
// user and password, so the server's own permission checks decide what
// may be read.
#pragma once

#include <string>

namespace vdbsrv {

class Connection;

// The program's name, looked up on the PATH.
inline constexpr const char* kDumpProgram = "pg_dump";

// Writes the database of connection (a connection to a network server,
// inside a request) into file, which exists. Waits are reported to the
// client as for a statement, and a cancel or drop of the connection stops
// the program. Answers the name the copy goes by: the database's name with
// ".dump". Throws ServerError: -300 when the program is not installed or
// fails, -103/-83/-100 when the server refuses its connection, -121 when
// the user may not read an object, -299 on cancel; the program's own text
// is in the message.
std::string DumpNetworkDatabase(Connection& connection, const std::string& file);

}  // namespace vdbsrv

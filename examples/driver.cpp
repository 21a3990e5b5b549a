// The driver library, loaded by file name and used only through the driver
// interface: no component header, no link to the components.
//   driver DATABASE-FILE
#include <cstdio>
#include <string>

#include "dbx/Command.h"
#include "dbx/Connection.h"
#include "dbx/Cursor.h"
#include "dbx/DriverLibrary.h"
#include "dbx/EDbxError.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: driver DATABASE-FILE\n");
    return 2;
  }
  try {
    // The driver file, its one export, and the client library it loads in
    // turn; all three are found like any library (beside the program, PATH).
    auto Library = dbx::TDriverLibrary::Load("libdbexpvdb.so", "getSQLDriverVDB", "dblib7.dll");
    dbx::TConnection Conn(Library);
    // The database goes in as a connection string; TrimBlanks cuts the
    // blanks fixed-width text comes with.
    Conn.Connect("DBF=" + std::string(argv[1]) + ";TrimBlanks=on", "DBA", "SQL");

    dbx::TCommand Command(Conn);
    Command.ExecuteImmediate("create table beans (name char(12), origin varchar(20))");
    Command.ExecuteImmediate("insert into beans values ('Arabica', 'Ethiopia'), ('Robusta', null)");
    Conn.Commit();

    auto Cursor = Command.ExecuteImmediate("select name, origin from beans order by name");
    while (Cursor && Cursor->Next()) {
      // Text answers no value for NULL.
      const auto Name = Cursor->Text(1), Origin = Cursor->Text(2);
      std::printf("[%s] %s\n", Name.value_or("").c_str(), Origin ? Origin->c_str() : "(unknown)");
    }
    Cursor.reset();

    // Errors come back as EDbxError with the server's text.
    try {
      Command.ExecuteImmediate("select * from no_such_table");
    } catch (const dbx::EDbxError& E) {
      std::printf("error: %s\n", E.Message().c_str());
    }
    Conn.Disconnect();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "driver: %s\n", E.what());
    return 1;
  }
  return 0;
}

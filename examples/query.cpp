// Connect and query: one TAsaSession, one TAsaSQL, parameters, NULLs, dates
// and an error caught with the server's code.
//   query DATABASE-FILE
#include <cstdio>
#include <string>

#include "asa/VdbAsa.h"
#include "rtl/DateUtils.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: query DATABASE-FILE\n");
    return 2;
  }
  vdb::TAsaSession Session(nullptr);
  // The client library is loaded by file name when the session opens; the
  // executable's own directory is searched first.
  Session.SetLibraryFile("dblib7.dll");
  // A private engine on the file, started with the connection: no server
  // needs to run beforehand.
  Session.SetServerType(vdb::stServer);
  Session.SetLoginDatabase(argv[1]);
  Session.SetLoginUser("DBA");
  Session.SetLoginPassword("SQL");
  try {
    Session.Open();

    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(&Session);
    // Errors raise EAsaException instead of answering false.
    Q.SetWantExceptions(true);
    Q.Execute("create table visits (id integer primary key, who varchar(40), seen timestamp, note varchar(80))", {});

    // Values travel as parameters, never pasted into the text: no quoting
    // mistakes, and the statement is described once.
    const vcl::TDateTime When = vcl::ComposeDateTime(vcl::EncodeDate(2024, 2, 29), vcl::EncodeTime(9, 30, 0, 0));
    Q.Execute("insert into visits values (?, ?, ?, ?)", {1, "Ada", When, "first visit"});
    Q.Execute("insert into visits values (?, ?, ?, ?)", {2, "Brian", vcl::TDateTime(When.Val + 1.5), vcl::Null()});
    Session.Commit();

    // A read-only cursor; OpenRead positions on the first row.
    for (bool Row = Q.OpenRead("select id, who, seen, note from visits where id >= ? order by id", {1}); Row;
         Row = Q.Next()) {
      // A NULL column reads as Null; ask rather than print an empty text.
      const std::string Note = Q.IsFieldNull("note") ? "(no note)" : vcl::VarToStr(Q.GetFieldValue("note"));
      std::printf("%d %s %s %s\n", Q.GetFieldValue("id").AsInteger(), vcl::VarToStr(Q.GetFieldValue("who")).c_str(),
                  vcl::DateTimeToStr(Q.GetFieldValue("seen").AsDateTime()).c_str(), Note.c_str());
    }
    Q.Close();

    // The server's refusal comes back with its code and text.
    try {
      Q.Execute("insert into visits values (?, ?, ?, ?)", {1, "again", When, vcl::Null()});
    } catch (const vdb::EVantorException& E) {
      std::printf("refused (code %d): %s\n", E.ErrorCode(), E.Message().c_str());
      Session.Rollback();
    }
    Session.Close();
  } catch (const vcl::Exception& E) {
    std::fprintf(stderr, "query: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}

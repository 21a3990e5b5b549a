// An online backup: the database stays open and in use while the session
// copies its files into a directory, reporting progress per file.
//   backup DATABASE-FILE
#include <cstdio>
#include <filesystem>
#include <string>

#include "asa/VdbAsa.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: backup DATABASE-FILE\n");
    return 2;
  }
  try {
    vdb::TAsaSession Session(nullptr);
    Session.SetLibraryFile("dblib7.dll");
    Session.SetServerType(vdb::stServer);
    Session.SetLoginDatabase(argv[1]);
    Session.SetLoginUser("DBA");
    Session.SetLoginPassword("SQL");
    Session.Open();
    vdb::TAsaSQL Q(nullptr);
    Q.SetSession(&Session);
    Q.SetWantExceptions(true);
    Q.Execute("create table notes (id integer primary key, body long varchar)", {});
    Q.Execute("insert into notes values (1, ?)", {std::string(100000, 'x')});
    Session.Commit();

    // Called for each chunk of each file; setting Abort stops the backup.
    Session.SetOnBackup([](vcl::TObject*, const std::string& File, int32_t Page, int32_t Pages, bool& Abort) {
      if (Page == Pages) std::printf("copied %s\n", std::filesystem::path(File).filename().c_str());
      Abort = false;
    });
    // The directory must exist: the backup writes into it, never creates it.
    const std::string Target = std::filesystem::path(argv[1]).parent_path() / "backup";
    std::filesystem::create_directories(Target);
    if (!Session.Backup(Target, vdb::btFull)) {
      std::fprintf(stderr, "backup: %s\n", Session.LastError().c_str());
      return 1;
    }
    std::printf("backup done\n");
  } catch (const vcl::Exception& E) {
    std::fprintf(stderr, "backup: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}

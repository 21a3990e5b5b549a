// Blobs to and from files: a file's bytes into a long binary column through
// the write cursor, and back out into another file, in pieces both ways.
//   blobs DATABASE-FILE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "asa/VdbAsa.h"
#include "rtl/Streams.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blobs DATABASE-FILE\n");
    return 2;
  }
  const fs::path Dir = fs::path(argv[1]).parent_path();
  const std::string In = Dir / "picture.bin", Out = Dir / "picture.copy";
  {
    // A quarter of a megabyte: larger than one piece the library moves.
    std::ofstream F(In, std::ios::binary);
    for (int I = 0; I < 250000; ++I) F.put(static_cast<char>(I * 31 % 251));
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
    Q.Execute("create table pictures (id integer primary key, data long binary)", {});
    Q.Execute("insert into pictures values (1, null)", {});

    // Into the column: open the row for update, stream the file in, and
    // write the row back through the cursor.
    Q.OpenWrite("select id, data from pictures where id = 1", {});
    {
      vcl::TFileStream Source(In, vcl::fmOpenRead);
      Q.StreamToBlob("data", &Source);
    }
    Q.Modify();
    Q.Close();
    Session.Commit();

    // Out of the column, straight into a file: the value is never held
    // whole in memory by the program.
    Q.OpenRead("select data from pictures where id = 1", {});
    {
      vcl::TFileStream Target(Out, vcl::fmCreate);
      Q.BlobToStream("data", &Target);
    }
    Q.Close();
  } catch (const vcl::Exception& E) {
    std::fprintf(stderr, "blobs: %s\n", E.Message().c_str());
    return 1;
  }
  std::ifstream A(In, std::ios::binary), B(Out, std::ios::binary);
  const std::string Original{std::istreambuf_iterator<char>(A), {}}, Copy{std::istreambuf_iterator<char>(B), {}};
  std::printf("%zu bytes in, %zu bytes out, %s\n", Original.size(), Copy.size(), Original == Copy ? "equal" : "DIFFERENT");
  return Original == Copy ? 0 : 1;
}

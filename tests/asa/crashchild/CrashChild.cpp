// The writer the crash-consistency test kills: commits numbered rows through
// a statement in batches of one to four, forever, and after each commit
// reports the highest committed number on its report pipe.
//
//   asa_crash_child <library> <database> <first number> <report fd>
//
// Rows are t(n, batch, size): every row of a batch carries the batch's first
// number and its size, so a reader can tell a torn batch from a whole one.
#include <cstdint>

#include "Writer.h"

int main(int argc, char** argv) {
  return crashwriter::Main(argc, argv, [](vdb::TAsaSession& S, int64_t First, int Fd) {
    vdb::TAsaSQL Insert(nullptr);
    Insert.SetSession(&S);
    Insert.SetWantExceptions(true);
    for (int64_t N = First;;) {
      const int64_t Size = 1 + N % 4;
      S.StartTransaction();
      for (int64_t I = 0; I < Size; ++I)
        Insert.Execute("insert into t values (?, ?, ?)", {vcl::Variant(N + I), vcl::Variant(N), vcl::Variant(Size)});
      S.Commit();
      N += Size;
      crashwriter::Report(Fd, N - 1);
    }
  });
}

// The writer the dataset crash test kills: posts numbered changes through a
// TAsaDataset, forever, and after each post reports its number on the report
// pipe.
//
//   asa_dataset_crash_child <library> <database> <first number> <report fd>
//
// Table e(id, v) holds rows 1..50. Number n is an edit of row n % 50 + 1 that
// sets v to n, except every fourth number, which appends the row
// (100000 + n, n). A reader can tell from the highest v what every row must
// hold.
#include <cstdint>

#include "Writer.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"

int main(int argc, char** argv) {
  return crashwriter::Main(argc, argv, [](vdb::TAsaSession& S, int64_t First, int Fd) {
    vdb::TAsaDataset D(nullptr);
    D.SetSession(&S);
    D.SQL()->SetText("select id, v from e order by id");
    D.SetReadOnly(false);
    D.Open();
    for (int64_t N = First;; ++N) {
      if (N % 4 == 0) {
        D.Append();
        D.FieldByName("id")->SetAsInteger(static_cast<int32_t>(100000 + N));
      } else {
        D.SetRecNo(static_cast<int32_t>(N % 50 + 1));
        D.Edit();
      }
      D.FieldByName("v")->SetAsInteger(static_cast<int32_t>(N));
      D.Post();
      crashwriter::Report(Fd, N);
    }
  });
}

// The driver library (libdbexpvdb.so) loaded by file name and used through
// the interfaces only, as a framework would: the scan read with the
// cursor's typed getters into buffers sized once from the column lengths.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "dbx/Command.h"
#include "dbx/Connection.h"
#include "dbx/DriverLibrary.h"

namespace {

using namespace vdbbench;

// Every driver call must return dbxSuccess. Anything else fails the benchmark with the call's
// name.
void Check(dbx::SQLResult Code, const char* What) { Require(Code == dbx::dbxSuccess, What); }

void Scan(benchmark::State& state) {
  auto Library = dbx::TDriverLibrary::Load("libdbexpvdb.so", "getSQLDriverVDB", "dblib7.dll");
  dbx::TConnection Conn(Library);
  Conn.Connect("DBF=" + DatabaseFile(), "DBA", "SQL");
  dbx::TCommand Command(Conn);
  const int64_t n = CurrentSizes().scanRows;
  int64_t rows = 0, sumI = 0;
  double sumD = 0;
  size_t bytes = 0;
  std::vector<char> text;
  for (auto _ : state) {
    Command.Prepare(kScanSql);
    std::unique_ptr<dbx::TCursor> C = Command.Execute();
    Require(C != nullptr && C->Columns().size() == 4, "scan: no cursor");
    dbx::ISQLCursor* I = C->Interface();
    // The key column's logical type picks the getter: ltInt64 reads through getInt64, and any
    // other type reads through getLong into 32 bits.
    const uint16_t KeyType = C->Columns()[0].LogType;
    // Sized once per execute from column 2's declared length, plus one byte for the terminator
    // that strlen relies on.
    text.resize(C->Columns()[1].Length + 1);
    // Receives each getter's null flag, which is not consulted.
    int32_t Blank = 0;
    int64_t Key64 = 0;
    int32_t Key32 = 0;
    double D = 0;
    dbx::TSQLTimeStampRec T{};
    while (I->next() == dbx::dbxSuccess) {
      ++rows;
      if (KeyType == dbx::ltInt64) {
        Check(I->getInt64(1, &Key64, Blank), "getInt64");
        sumI += Key64;
      } else {
        Check(I->getLong(1, &Key32, Blank), "getLong");
        sumI += Key32;
      }
      Check(I->getString(2, text.data(), Blank), "getString");
      bytes += std::strlen(text.data());
      Check(I->getDouble(3, &D, Blank), "getDouble");
      sumD += D;
      Check(I->getTimeStamp(4, &T, Blank), "getTimeStamp");
      // Adding the day gives the timestamp read a use in the result.
      bytes += T.Day;
    }
  }
  benchmark::DoNotOptimize(bytes);
  benchmark::DoNotOptimize(sumD);
  // Totals build up over all iterations, so the expected counts are multiplied by the iteration
  // count. 1000 rows over 3 iterations must give 3000 rows and a key sum of 1501500.
  Require(rows == n * static_cast<int64_t>(state.iterations()) &&
              sumI == n * (n + 1) / 2 * static_cast<int64_t>(state.iterations()),
          "scan read wrong rows");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Case> cases = {{"scan", Scan}};
  return RunContender(argc, argv, cases);
}

// \import: the rows of a CSV or TSV file into a table through one
// prepared INSERT in one transaction.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "CsvReader.h"
#include "MetaText.h"
#include "SchemaText.h"
#include "Shell.h"

namespace vdbsql {

namespace {

constexpr const char* kImportUsage = "usage: \\import FILE TABLE [--csv|--tsv] [--header] [--create] [--continue]";
constexpr int64_t kProgressRows = 10000;  // rows between two progress lines

bool EndsWith(const std::string& S, const char* Tail) {
  const size_t N = std::strlen(Tail);
  return S.size() >= N && Lower(S.substr(S.size() - N)) == Tail;
}

}  // namespace

bool TShell::MetaImport(const std::string& Args) {
  std::string File, Table, Rest = Args;
  bool Csv = false, Tsv = false, Header = false, Create = false, Continue = false;
  // Flags may come anywhere. The first bare word is the file and the second the table; a third
  // bare word or any unknown --option is a usage error.
  while (!Rest.empty()) {
    std::string Word;
    SplitWord(Rest, Word, Rest);
    if (Word == "--csv") Csv = true;
    else if (Word == "--tsv") Tsv = true;
    else if (Word == "--header") Header = true;
    else if (Word == "--create") Create = true;
    else if (Word == "--continue") Continue = true;
    else if (Word.rfind("--", 0) != 0 && File.empty()) File = Word;
    else if (Word.rfind("--", 0) != 0 && Table.empty()) Table = Word;
    else {
      ReportError(kImportUsage);
      return false;
    }
  }
  // File is always filled before Table, so an empty Table also covers a missing file. Giving both
  // --csv and --tsv is refused.
  if (Table.empty() || (Csv && Tsv)) {
    ReportError(kImportUsage);
    return false;
  }
  // Its own transaction ends in a commit or a rollback, which would take
  // an open transaction's changes with it.
  if (!FSession->AutoCommit()) {
    ReportError("\\import needs \\autocommit on: it commits or rolls back a transaction of its own");
    return false;
  }
  // With neither flag the extension decides: "rows.tab" or "rows.tsv" reads as TSV, any other name
  // as CSV.
  if (!Csv && !Tsv) Tsv = EndsWith(File, ".tsv") || EndsWith(File, ".tab");
  std::ifstream In(File, std::ios::binary);
  if (!In) {
    ReportError("cannot open " + File + ": " + std::strerror(errno));
    return false;
  }
  TCsvReader Reader(In, Tsv);
  std::vector<std::optional<std::string>> Fields;
  std::string Error;
  // The first record: the header, or the first row (which gives the count).
  if (!Reader.Next(Fields, Error)) {
    // No record and no error means an empty file: it reports 0 rows and counts as success, with no
    // table created.
    if (!Error.empty()) ReportError(File + ":" + std::to_string(Reader.Line()) + ": " + Error);
    else std::printf("0 rows imported\n");
    return Error.empty();
  }
  // Every later record must have exactly this many fields. It also sets the number of placeholders
  // and, with --create, of columns.
  const size_t Count = Fields.size();
  // Without --header the first record is data, so the loop's first pass inserts it instead of
  // reading another.
  bool Pending = !Header;  // Fields holds a row still to insert

  vdb::TAsaSession& S = *FSession;
  // It can be fixed at true because the check above refused to run with autocommit off.
  const bool WasAutoCommit = true;
  S.SetAutoCommit(false);
  vdb::TAsaSQL Q(nullptr);
  Q.SetSession(&S);
  // Every failure from here on rolls back and turns autocommit on again, so the session is not
  // left in manual mode.
  auto Fail = [&](const std::string& Message) {
    ReportError(Message);
    S.Rollback();
    S.SetAutoCommit(WasAutoCommit);
    return false;
  };
  if (Create) {
    std::string DDL = "create table " + Table + " (";
    for (size_t I = 0; I < Count; ++I) {
      // Missing or empty header names become c plus the position: a header "id,,name" gives
      // columns id, c2 and name.
      const std::string Name = Header && Fields[I] && !Fields[I]->empty() ? *Fields[I] : "c" + std::to_string(I + 1);
      DDL += (I > 0 ? ", " : "") + TSchemaText::Identifier(Name) + " long varchar";
    }
    // Only a negative error code counts as failure; a false return with any other code goes on.
    if (!Q.ExecuteImmediate(DDL + ")") && S.LastErrorCode() < 0) return Fail(S.LastError());
  }
  std::string Insert = "insert into " + Table + " values (";
  // A Count of 3 gives "insert into T values (?, ?, ?)".
  for (size_t I = 0; I < Count; ++I) Insert += I > 0 ? ", ?" : "?";
  if (!Q.PrepareExecute(Insert + ")") && S.LastErrorCode() < 0) return Fail(S.LastError());

  const auto Start = std::chrono::steady_clock::now();
  int64_t Rows = 0, Skipped = 0;
  vdb::TVantorValues Values(Count);
  for (;;) {
    if (!Pending && !Reader.Next(Fields, Error)) {
      if (!Error.empty()) return Fail(File + ":" + std::to_string(Reader.Line()) + ": " + Error);
      break;
    }
    Pending = false;
    if (CancelRequested()) return Fail("Import cancelled");
    std::string Bad;
    if (Fields.size() != Count) {
      Bad = std::to_string(Fields.size()) + " fields where the first record has " + std::to_string(Count);
    } else {
      // A field the reader returned as absent binds NULL; every other field binds as text.
      for (size_t I = 0; I < Count; ++I) Values[I] = Fields[I] ? vcl::Variant(*Fields[I]) : vcl::Null();
      if (!Q.ExecutePrepared(Values) && S.LastErrorCode() < 0) Bad = S.LastError();
    }
    if (!Bad.empty()) {
      const std::string Where = File + ":" + std::to_string(Reader.Line()) + ": ";
      // Without --continue, one bad row rolls back every row, earlier ones included.
      if (!Continue) return Fail(Where + Bad + " (nothing imported)");
      ReportError(Where + Bad + " (skipped)");
      ++Skipped;
      continue;
    }
    // Progress is shown every 10000 good rows, only when stderr is a terminal, and the carriage
    // return rewrites the same line.
    if (++Rows % kProgressRows == 0 && FStderrTerminal) {
      const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
      std::fprintf(stderr, "\rimported %lld rows (%.0f rows/s)", static_cast<long long>(Rows),
                   Seconds > 0 ? static_cast<double>(Rows) / Seconds : 0.0);
    }
  }
  if (FStderrTerminal && Rows >= kProgressRows) std::fputc('\n', stderr);
  S.Commit();
  // A failed commit rolls back like any other failure.
  if (S.LastErrorCode() < 0) return Fail(S.LastError());
  S.SetAutoCommit(WasAutoCommit);
  std::printf("%lld %s imported", static_cast<long long>(Rows), Rows == 1 ? "row" : "rows");
  if (Skipped > 0) std::printf(", %lld bad %s skipped", static_cast<long long>(Skipped), Skipped == 1 ? "row" : "rows");
  std::printf("\n");
  // Skipped rows make the result false even though the good rows were committed.
  return Skipped == 0;
}

}  // namespace vdbsql

/*
 * Collects the sessions of the application's forms and data modules into one entry per database
 * file, gives each file a display label, and answers lookups and catalog queries against those
 * sessions. ApplicationDatabases rebuilds the list on every call, so names and lookups follow the
 * sessions that exist at that moment and nothing is cached between calls. LabelDatabases must run
 * after all sessions are gathered, because a file's label depends on every other file of its bare
 * name. The catalog routines find their session through VdbFindDatabase and share FillFromCatalog,
 * which pairs BeginUpdate with EndUpdate and OpenSession with CloseSession even when a query
 * throws.
 */
#include "core/design/VdbApp.h"

#include <functional>
#include <memory>
#include <vector>

#include "core/VdbBasDS.Dataset.h"
#include "core/VdbUtil.h"
#include "db/DB.Field.h"
#include "rtl/Application.h"
#include "rtl/FileUtils.h"
#include "rtl/StrUtils.h"

namespace vdb {

namespace {

// One database file of the application's sessions.
struct TDatabase {
  // Compared exactly when removing duplicates, so paths that differ in letter case or spelling
  // count as different files.
  std::string Path;          // LoginDatabase, trimmed
  std::string Bare;          // its file name without folder and extension
  // Empty until LabelDatabases runs.
  std::string Label;         // the name it is listed under
  TVantorSession* Session;   // the first session on it
};

// Folds only the letters A to Z; every other byte, non-ASCII ones included, must match exactly.
bool SameAscii(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    const char X = A[i] >= 'A' && A[i] <= 'Z' ? static_cast<char>(A[i] + 32) : A[i];
    const char Y = B[i] >= 'A' && B[i] <= 'Z' ? static_cast<char>(B[i] + 32) : B[i];
    if (X != Y) return false;
  }
  return true;
}

bool IsDelimiter(char C) { return C == '/' || C == '\\'; }

// Path without its extension, from after its Depth-th delimiter counted
// from the end; the whole Path when it has fewer.
std::string TailOf(const std::string& Path, size_t Depth) {
  const std::string Stem = vcl::ChangeFileExt(Path, "");
  // Example: Path x/a/demo.db, Depth 2: Stem is x/a/demo, and the second delimiter from the end
  // comes before a, giving a/demo. With Depth 3 there is no third delimiter, so the loop ends and
  // the whole Path comes back, extension included.
  size_t Seen = 0;
  for (size_t i = Stem.size(); i-- > 0;)
    if (IsDelimiter(Stem[i]) && ++Seen == Depth) return Stem.substr(i + 1);
  return Path;
}

void AddSessionsOf(vcl::TComponent* Container, std::vector<TDatabase>& Result) {
  for (int32_t i = 0; i < Container->ComponentCount(); ++i) {
    auto* Session = dynamic_cast<TVantorSession*>(Container->Components(i));
    if (Session == nullptr) continue;
    const std::string Path = vcl::Trim(Session->LoginDatabase());
    if (Path.empty()) continue;
    // A file already listed keeps its first session; later sessions on the same exact path are
    // skipped.
    bool Known = false;
    for (const TDatabase& D : Result) Known = Known || D.Path == Path;
    if (!Known) Result.push_back({Path, VdbExtractFilePrefix(Path), std::string(), Session});
  }
}

// Files of one bare name are told apart by as much of their folders as
// needed; one that cannot be is listed under its whole name.
void LabelDatabases(std::vector<TDatabase>& Databases) {
  for (TDatabase& D : Databases) {
    std::vector<TDatabase*> Group;
    for (TDatabase& Other : Databases)
      if (SameAscii(Other.Bare, D.Bare)) Group.push_back(&Other);
    // Group always holds D itself, so a size of one means no other file shares its bare name.
    if (Group.size() == 1) {
      D.Label = D.Bare;
      continue;
    }
    D.Label = D.Path;
    // Depth 1 would give the bare name, which the whole group shares, so the search starts at 2;
    // the bound ends the loop because a path cannot have more delimiters than characters.
    for (size_t Depth = 2; Depth <= D.Path.size() + 1; ++Depth) {
      const std::string Mine = TailOf(D.Path, Depth);
      size_t Same = 0;
      for (const TDatabase* Other : Group) Same += SameAscii(TailOf(Other->Path, Depth), Mine) ? 1 : 0;
      // Same counts D itself, so 1 means no other member has this tail. Example: p/a/demo.db and
      // q/a/demo.db both give a/demo at depth 2, and they first differ at depth 3 as p/a/demo and
      // q/a/demo.
      if (Same == 1) {
        D.Label = Mine;
        break;
      }
      // TailOf returned the whole path, so no deeper tail exists and the label stays the full
      // path; paths that differ only in letter case end here.
      if (Mine == D.Path) break;
    }
  }
}

std::vector<TDatabase> ApplicationDatabases() {
  std::vector<TDatabase> Result;
  // Forms are scanned before data modules, and this order decides which session a shared file
  // keeps.
  for (int32_t i = 0; i < vcl::Application->FormCount(); ++i) AddSessionsOf(vcl::Application->Forms(i), Result);
  for (int32_t i = 0; i < vcl::Application->DataModuleCount(); ++i)
    AddSessionsOf(vcl::Application->DataModules(i), Result);
  LabelDatabases(Result);
  return Result;
}

// The one database whose Key matches Name without regard to case.
TVantorSession* OnlyMatch(const std::vector<TDatabase>& Databases, const std::string& Name,
                          std::string TDatabase::*Key) {
  // No match and more than one match both give null, so an ambiguous name finds nothing.
  TVantorSession* Found = nullptr;
  int32_t Count = 0;
  for (const TDatabase& D : Databases)
    if (SameAscii(D.*Key, Name)) {
      Found = D.Session;
      ++Count;
    }
  return Count == 1 ? Found : nullptr;
}

// Runs the catalog query Lines on the session of DatabaseName through a new
// dataset of DatasetClass; Entry turns each row into the list's text.
void FillFromCatalog(const std::string& DatabaseName, vcl::TStrings* List, const vcl::TComponentClass& DatasetClass,
                     const std::vector<std::string>& Lines,
                     const std::vector<std::pair<std::string, std::string>>& Params,
                     const std::function<std::string(TVantorDataset&)>& Entry) {
  List->BeginUpdate();
  try {
    List->Clear();
    // An unknown database leaves the list cleared and raises nothing.
    TVantorSession* Session = VdbFindDatabase(DatabaseName);
    if (Session != nullptr) {
      Session->OpenSession(nullptr);
      try {
        // The dataset has no owner. The unique_ptr frees it when the block is left, on error too,
        // and that happens before the catch below closes the session.
        std::unique_ptr<vcl::TComponent> Created(DatasetClass.Create(nullptr));
        auto* Dataset = dynamic_cast<TVantorDataset*>(Created.get());
        if (Dataset == nullptr)
          throw vcl::EInvalidOperation(DatasetClass.ClassName() + " is not a dataset that runs SQL");
        Dataset->SetSession(Session);
        for (const std::string& Line : Lines) Dataset->SQL()->Add(Line);
        for (const auto& [Name, Value] : Params) Dataset->ParamByName(Name)->SetAsString(Value);
        Dataset->Open();
        while (!Dataset->Eof()) {
          // Entry reads the current row, so it must run before Next moves on.
          List->Add(Entry(*Dataset));
          Dataset->Next();
        }
        Dataset->Close();
      } catch (...) {
        Session->CloseSession(nullptr);
        throw;
      }
      Session->CloseSession(nullptr);
    }
  } catch (...) {
    List->EndUpdate();
    throw;
  }
  List->EndUpdate();
}

std::string Column(TVantorDataset& Dataset, const char* Name) {
  // Trailing blanks are cut from each value before it is listed.
  return vcl::TrimRight(Dataset.FieldByName(Name)->AsString());
}

std::string OwnerAndName(TVantorDataset& Dataset, const char* NameColumn, bool WithOwner) {
  const std::string Name = Column(Dataset, NameColumn);
  return WithOwner ? Column(Dataset, "user_name") + "." + Name : Name;
}

}  // namespace

void VdbGetDatabaseNames(vcl::TStrings* List) {
  vcl::TStringList Sorted;
  Sorted.SetSorted(true);
  // Labels are unique but for names that differ in letter case only; each
  // such file keeps its entry.
  Sorted.SetDuplicates(vcl::dupAccept);
  // AddObject stores the session pointer with each label, so a caller can take the session from
  // the list entry.
  for (const TDatabase& D : ApplicationDatabases()) Sorted.AddObject(D.Label, D.Session);
  List->BeginUpdate();
  try {
    List->Clear();
    List->AddStrings(&Sorted);
  } catch (...) {
    List->EndUpdate();
    throw;
  }
  List->EndUpdate();
}

TVantorSession* VdbFindDatabase(const std::string& Name) {
  const std::string Wanted = vcl::Trim(Name);
  if (Wanted.empty()) return nullptr;
  const std::vector<TDatabase> Databases = ApplicationDatabases();
  // Paths are unique in the list, so at most one exact match exists.
  for (const TDatabase& D : Databases)
    if (D.Path == Wanted) return D.Session;
  // Labels that differ only in letter case both match the same name, and OnlyMatch then rejects
  // the pair.
  if (TVantorSession* S = OnlyMatch(Databases, Wanted, &TDatabase::Label)) return S;
  // Example: C:/data/demo.db has the bare name demo and finds the one file named demo in any
  // folder.
  return OnlyMatch(Databases, VdbExtractFilePrefix(Wanted), &TDatabase::Bare);
}

void VdbGetTableNames(const std::string& DatabaseName, bool AllOwners, bool WithOwner, vcl::TStrings* List,
                      const vcl::TComponentClass& DatasetClass) {
  std::vector<std::string> Lines{
      "select user_name, table_name from sys.systable, sys.sysuserperms where creator=user_id and "
      "table_type='BASE'"};
  // The lines are appended to the SQL text in order, so each later piece begins with a space.
  if (!AllOwners) Lines.push_back(" and creator=1");
  Lines.push_back(" order by 1,2");
  FillFromCatalog(DatabaseName, List, DatasetClass, Lines, {},
                  [&](TVantorDataset& D) { return OwnerAndName(D, "table_name", WithOwner); });
}

void VdbGetStoredProcNames(const std::string& DatabaseName, bool WithOwner, vcl::TStrings* List,
                           const vcl::TComponentClass& DatasetClass) {
  FillFromCatalog(
      DatabaseName, List, DatasetClass,
      {"select user_name, proc_name from sys.sysprocedure, sys.sysuserperms where creator=user_id order by 1,2"}, {},
      [&](TVantorDataset& D) { return OwnerAndName(D, "proc_name", WithOwner); });
}

void VdbGetFieldNames(const std::string& DatabaseName, const std::string& TableName, vcl::TStrings* List,
                      const vcl::TComponentClass& DatasetClass) {
  const size_t Dot = TableName.find('.');
  // Splits at the first dot: dba.customer gives owner dba and table customer, and a.b.c gives
  // owner a and table b.c.
  const std::string Owner = Dot == std::string::npos ? std::string() : vcl::Trim(TableName.substr(0, Dot));
  const std::string Table = vcl::Trim(Dot == std::string::npos ? TableName : TableName.substr(Dot + 1));
  if (Table.empty()) {
    // Returns before any query, so the list is emptied without BeginUpdate and without opening a
    // session.
    List->Clear();
    return;
  }
  // Each piece ends with a space because the pieces below are joined directly to it.
  std::string Text =
      "select column_name from sys.systable st, sys.syscolumn sc, sys.sysuserperms up where "
      "st.table_id=sc.table_id and creator=user_id and table_name=:table_name ";
  std::vector<std::pair<std::string, std::string>> Params{{"table_name", Table}};
  // Without an owner the query is not limited by user_name, so same-named tables of several owners
  // all add their columns.
  if (!Owner.empty()) {
    Text += "and user_name=:user_name ";
    Params.emplace_back("user_name", Owner);
  }
  Text += "order by column_id";
  FillFromCatalog(DatabaseName, List, DatasetClass, {Text}, Params,
                  [](TVantorDataset& D) { return Column(D, "column_name"); });
}

}  // namespace vdb

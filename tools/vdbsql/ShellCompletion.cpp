// Tab at the prompt: the words the line typed so far may go on with.
#include "Completion.h"
#include "Query.h"
#include "Shell.h"

namespace vdbsql {

namespace {

// Only rows whose creator is not 0 are offered as table names.
constexpr const char* kTableNamesSQL = "select table_name from sys.systable where creator<>0";
constexpr const char* kColumnNamesSQL =
    "select column_name from sys.syscolumn c join sys.systable t on t.table_id=c.table_id "
    "where lower(t.table_name)=lower(?)";

}  // namespace

std::vector<std::string> TShell::Completions(const std::string& Line, size_t Start, const std::string& Word,
                                             bool& Files) {
  // Files is only ever set here, never cleared. On ckFile the empty list tells the caller to
  // complete file names instead.
  const TCompletionContext Context = CompletionContext(Line, Start);
  std::vector<std::string> Names;
  std::vector<std::vector<vcl::Variant>> Rows;
  switch (Context.Kind) {
    case ckFile:
      Files = true;
      return {};
    case ckCommand:
      for (const TMetaCommand& C : MetaCommands()) Names.push_back(C.Name);
      break;
    case ckTable:
      // A failed fetch adds no names, so Tab then offers nothing for a table rather than stopping.
      if (FRunner->Fetch(kTableNamesSQL, {}, Rows))
        for (const auto& R : Rows) Names.push_back(vcl::VarToStr(R[0]));
      break;
    case ckSql:
      Names = SqlKeywords();
      // The keywords come first, then the column names of each table the context found earlier in
      // the line.
      for (const std::string& Table : Context.Tables)
        if (FRunner->Fetch(kColumnNamesSQL, {vcl::Variant(Table)}, Rows))
          for (const auto& R : Rows) Names.push_back(vcl::VarToStr(R[0]));
      break;
  }
  // Matching picks the candidates that fit the Word being completed.
  return Matching(std::move(Names), Word);
}

}  // namespace vdbsql

// Browse and edit with TAsaDataset: Locate a row, Edit/Post it, and handle
// the error an edit gets when another user changed the row meanwhile.
//   dataset DATABASE-FILE
#include <cstdio>
#include <memory>
#include <string>

#include "asa/VdbAsa.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"

namespace {

std::unique_ptr<vdb::TAsaSession> Connect(const char* File) {
  auto S = std::make_unique<vdb::TAsaSession>(nullptr);
  S->SetLibraryFile("dblib7.dll");
  S->SetServerType(vdb::stServer);
  S->SetLoginDatabase(File);
  S->SetLoginUser("DBA");
  S->SetLoginPassword("SQL");
  S->Open();
  return S;
}

// Runs one statement on S and commits it.
void Run(vdb::TAsaSession& S, const std::string& SQL) {
  vdb::TAsaSQL Q(nullptr);
  Q.SetSession(&S);
  Q.SetWantExceptions(true);
  Q.Execute(SQL, {});
  S.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dataset DATABASE-FILE\n");
    return 2;
  }
  try {
    auto Session = Connect(argv[1]);
    // A second connection plays the other user.
    auto Other = Connect(argv[1]);
    Run(*Session, "create table stock (item varchar(20) primary key, qty integer)");
    Run(*Session, "insert into stock values ('beans', 10), ('cups', 40), ('filters', 200)");

    vdb::TAsaDataset Stock(nullptr);
    Stock.SetSession(Session.get());
    Stock.SQL()->SetText("select item, qty from stock order by item");
    // Datasets are read-only unless asked; an editable one writes each
    // posted record back through its key columns.
    Stock.SetReadOnly(false);
    Stock.Open();
    for (Stock.First(); !Stock.Eof(); Stock.Next())
      std::printf("%s %d\n", Stock.FieldByName("item")->AsString().c_str(), Stock.FieldByName("qty")->AsInteger());

    // Locate moves to the first matching row and answers whether it found one.
    if (!Stock.Locate("item", "cups", {})) return 1;
    // The other user sells cups after we read them: our edit of the stale
    // row is refused rather than overwriting their change.
    Run(*Other, "update stock set qty = qty - 5 where item = 'cups'");
    try {
      Stock.Edit();
    } catch (const vcl::EDatabaseError& E) {
      std::printf("refused: %s\n", E.Message().c_str());
      // Read the rows again and apply the change to what is there now.
      Stock.Refresh();
      Stock.Locate("item", "cups", {});
      Stock.Edit();
    }
    Stock.FieldByName("qty")->SetAsInteger(Stock.FieldByName("qty")->AsInteger() + 100);
    Stock.Post();
    Session->Commit();
    std::printf("cups now %d\n", Stock.FieldByName("qty")->AsInteger());
    Stock.Close();
  } catch (const vcl::Exception& E) {
    std::fprintf(stderr, "dataset: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}

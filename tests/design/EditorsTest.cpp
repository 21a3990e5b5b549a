// The editor registry's precedence, the standard editors through a
// designer, the designer's selection and modified flag, and the palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "asa/VdbAsaDS.h"
#include "asa/VdbAsaLg.h"
#include "asa/alerts/VdbAlert.h"
#include "design/EditorRegistry.h"
#include "design/FormDesigner.h"
#include "rtl/DataModule.h"
#include "rtl/Palette.h"

namespace designtest {
namespace {

using vcl::TEditorRegistry;
using vcl::TPropertyEditor;

// Precedence: a property name beats a class, a more derived class beats its base, and of two equal
// registrations the later wins. Name matching ignores case.
TEST(EditorRegistryTest, TheMostSpecificRegistrationWinsAndTheLaterOfEqualOnes) {
  vdb::VdbAsaDSRegister();
  vdb::VdbAsaLgRegister();
  TEditorRegistry Registry;
  int Winner = -1;
  struct TEntry {
    const char* Type;
    const char* Class;
    const char* Name;
  };
  const TEntry Entries[] = {
      {"string", "", ""},                            // 0: every string
      {"string", "TVantorSession", ""},              // 1
      {"string", "TAsaSession", ""},                 // 2
      {"string", "", "LoginUser"},                   // 3: a name beats a class
      {"string", "TVantorSession", "LibraryPath"},   // 4
      {"string", "TAsaSession", "libraryPATH"},      // 5: a name and the most derived class
      {"string", "TVantorSession", "LibraryPath"},   // 6: later than 4, still less than 5
      {"TComponent", "", ""},                        // 7: component references
      {"Boolean", "TComponent", ""},                 // 8
      {"string", "TAsaSession", ""},                 // 9: later than 2
      {"Integer", "TAsaSession", "Nope"},            // 10: no such property
  };
  // Each factory records its index in Winner, so the test sees which registration the lookup
  // chose.
  for (int i = 0; i < static_cast<int>(std::size(Entries)); ++i)
    Registry.RegisterPropertyEditor(Entries[i].Type, Entries[i].Class, Entries[i].Name,
                                    [&Winner, i](vcl::TFormDesigner* D, std::vector<vcl::TPersistent*> C,
                                                 const vcl::TPropInfo& P) {
                                      Winner = i;
                                      return std::make_unique<TPropertyEditor>(D, std::move(C), P);
                                    });
  vdb::TAsaSession Session(nullptr);
  vdb::TAsaSQL SQL(nullptr);
  vdb::TAsaStoredProc Proc(nullptr);
  vdb::TAsaLogin Login(nullptr);
  vdb::TAsaDataset Dataset(nullptr);
  struct TCase {
    vcl::TComponent* Component;
    const char* Property;
    int Winner;                // -1: the default editor of the kind
    const char* DefaultClass;  // then its class
  };
  // LoginDatabase matches no name entry, so 9, the later of the two TAsaSession entries, wins.
  // LibraryPath goes to 5, which carries both a name and the most derived class, over 4 and 6.
  // StoredProcName belongs to a non-session class, so only 0 applies. Entry 10 never matches Tag,
  // so Tag falls to the default integer editor.
  const TCase Cases[] = {
      {&Session, "LoginDatabase", 9, ""},  {&Session, "LoginUser", 3, ""},     {&Session, "LibraryPath", 5, ""},
      {&Session, "AutoCommit", 8, ""},     {&SQL, "Session", 7, ""},           {&Proc, "StoredProcName", 0, ""},
      {&Session, "ServerType", -1, "TEnumProperty"}, {&Login, "Options", -1, "TSetProperty"},
      {&Session, "Tag", -1, "TIntegerProperty"},     {&Dataset, "SQL", -1, "TClassProperty"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Component->ClassName() + "." + C.Property);
    // Reset so that -1 shows that no registered factory ran and a default editor was built.
    Winner = -1;
    const vcl::TPropInfo* Prop = vcl::FindClass(C.Component->ClassName()).FindProperty(C.Property);
    ASSERT_NE(Prop, nullptr);
    auto Editor = Registry.GetPropertyEditor(nullptr, {C.Component}, *Prop);
    EXPECT_EQ(Winner, C.Winner);
    if (C.Winner < 0) {
      EXPECT_EQ(Editor->ClassName(), C.DefaultClass);
    }
  }

  // Component editors: the most derived class, the later of two for one.
  std::vector<std::string> Made;
  // Returns a factory that logs its tag, so Made lists only the factories that were actually
  // called.
  auto Editor = [&Made](std::string Tag) {
    return [&Made, Tag](vcl::TComponent* C, vcl::TFormDesigner* D) {
      Made.push_back(Tag);
      return std::make_unique<vcl::TComponentEditor>(C, D);
    };
  };
  Registry.RegisterComponentEditor("TComponent", Editor("any"));
  Registry.RegisterComponentEditor("TAsaSession", Editor("session"));
  Registry.RegisterComponentEditor("TVantorSession", Editor("frame session"));
  Registry.RegisterComponentEditor("TAsaSession", Editor("session, later"));
  Registry.GetComponentEditor(&Session, nullptr);
  Registry.GetComponentEditor(&SQL, nullptr);
  // Session gets the later of its two TAsaSession registrations, ahead of TVantorSession and
  // TComponent; SQL, having none of its own, gets the TComponent one.
  EXPECT_EQ(Made, (std::vector<std::string>{"session, later", "any"}));
  // A fresh registry gives a default editor without verbs, whose out-of-range verb text is empty.
  auto Default = TEditorRegistry().GetComponentEditor(&Session, nullptr);
  EXPECT_EQ(Default->GetVerbCount(), 0);
  EXPECT_EQ(Default->GetVerb(0), "");
}

// A data module with a session, a dataset and a login, designed.
class DesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::RegisterDataModuleClass();
    vdb::VdbAsaDSRegister();
    vdb::VdbAsaLgRegister();
    auto Root = std::make_unique<vcl::TDataModule>(nullptr);
    Root->SetName("Module1");
    Session1 = new vdb::TAsaSession(Root.get());
    Session1->SetName("Session1");
    Session2 = new vdb::TAsaSession(Root.get());
    Session2->SetName("Session2");
    Dataset = new vdb::TAsaDataset(Root.get());
    Dataset->SetName("Dataset1");
    Login = new vdb::TAsaLogin(Root.get());
    Login->SetName("Login1");
    // The process id keeps the saved file distinct across concurrent runs, and TearDown removes
    // it.
    File = ::testing::TempDir() + "designer-" + std::to_string(::getpid()) + ".dfm";
    Designer = std::make_unique<vcl::TFormDesigner>(std::move(Root), File);
  }
  void TearDown() override { std::remove(File.c_str()); }
  // Selecting first makes the property editor act on C alone.
  std::unique_ptr<TPropertyEditor> EditorOf(vcl::TComponent* C, const std::string& Property) {
    Designer->Select(C);
    return Designer->GetPropertyEditor(Property);
  }

  std::string File;
  std::unique_ptr<vcl::TFormDesigner> Designer;
  vdb::TAsaSession* Session1;
  vdb::TAsaSession* Session2;
  vdb::TAsaDataset* Dataset;
  vdb::TAsaLogin* Login;
};

TEST_F(DesignerTest, StandardEditorsSetWhatTheyShowAndRefuseWhatTheyCannotTake) {
  EXPECT_TRUE(Session1->ComponentState().Contains(vcl::csDesigning)) << "designed components carry the state";
  struct TCase {
    vcl::TComponent* Component;
    const char* Property;
    const char* Typed;
    const char* Shown;  // nullptr: refused with EPropertyError, value kept
  };
  // Tag is trimmed, while text with letters or an out-of-range number is refused. Enum names match
  // without case and are shown in declared spelling. A set may be shown in a different order
  // without spaces, and brackets are required. References match names without case and accept only
  // sessions; an empty string clears the reference.
  const TCase Cases[] = {
      {Session1, "LoginUser", "  alice ", "  alice "},
      {Session1, "Tag", " 42", "42"},
      {Session1, "Tag", "4x", nullptr},
      {Session1, "Tag", "99999999999999999999", nullptr},
      {Session1, "ServerType", "STSERVER", "stServer"},
      {Session1, "ServerType", "stNope", nullptr},
      {Session1, "KeepConnection", "false", "False"},
      {Session1, "KeepConnection", "maybe", nullptr},
      {Login, "Options", "[loAlwaysDetails, loAutoConnect]", "[loAutoConnect,loAlwaysDetails]"},
      {Login, "Options", "[]", "[]"},
      {Login, "Options", "[loNope]", nullptr},
      {Login, "Options", "loAutoConnect", nullptr},
      {Dataset, "Session", "session2", "Session2"},
      {Dataset, "Session", "Login1", nullptr},
      {Dataset, "Session", "", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Component->Name() + "." + C.Property + " := '" + C.Typed + "'");
    auto Editor = EditorOf(C.Component, C.Property);
    const std::string Before = Editor->GetValue();
    // Save clears the modified flag, so the check below reflects only this SetValue.
    Designer->Save();
    ASSERT_FALSE(Designer->IsModified());
    if (C.Shown == nullptr) {
      EXPECT_THROW(Editor->SetValue(C.Typed), vcl::Exception);
      EXPECT_EQ(Editor->GetValue(), Before);
      EXPECT_FALSE(Designer->IsModified());
    } else {
      Editor->SetValue(C.Typed);
      EXPECT_EQ(Editor->GetValue(), C.Shown);
      EXPECT_TRUE(Designer->IsModified());
    }
  }
  // The value list of a reference: the components it accepts.
  std::vector<std::string> Values;
  EditorOf(Dataset, "Session")->GetValues([&](const std::string& S) { Values.push_back(S); });
  EXPECT_EQ(Values, (std::vector<std::string>{"Session1", "Session2"}));
  // Edit without a dialog moves through the value list; Revert restores the default.
  auto Type = EditorOf(Session1, "ServerType");
  // ServerType was left at stServer by the table; each Edit advances to the next listed value,
  // first stWorkgroup and then stClient.
  Type->Edit();
  EXPECT_EQ(Type->GetValue(), "stWorkgroup");
  Type->Edit();
  EXPECT_EQ(Type->GetValue(), "stClient");
  Type->SetValue("stServer");
  // Revert restores the default stClient, not the value before SetValue.
  Type->Revert();
  EXPECT_EQ(Type->GetValue(), "stClient");
  // A class property shows its class name in parentheses and is read-only.
  EXPECT_EQ(EditorOf(Dataset, "SQL")->GetValue(), "(TStrings)");
  EXPECT_TRUE(EditorOf(Dataset, "SQL")->GetAttributes().Contains(vcl::paReadOnly));
  EXPECT_THROW(EditorOf(Session1, "Nope"), vcl::EPropertyError);
}

TEST_F(DesignerTest, SeveralSelectedComponentsShareTheirCommonMultiSelectProperties) {
  Designer->Select(Session1);
  Designer->AddSelection(Session2);
  auto Editor = Designer->GetPropertyEditor("LoginUser");
  EXPECT_EQ(Editor->PropCount(), 2);
  EXPECT_EQ(Editor->GetComponent(1), Session2);
  // Index 2 is past the two selected components and raises EListError.
  EXPECT_THROW(Editor->GetComponent(2), vcl::EListError);
  Session2->SetLoginUser("bob");
  EXPECT_FALSE(Editor->AllEqual());
  // SetValue writes to every selected component, after which all of them agree.
  Editor->SetValue("carol");
  EXPECT_TRUE(Editor->AllEqual());
  EXPECT_EQ(Session2->LoginUser(), "carol");
  // A session and a dataset have only the component's Tag in common.
  Designer->Select(Session1);
  Designer->AddSelection(Dataset);
  std::vector<std::string> Names;
  // Only properties shared by every selected component are offered, which here leaves Tag.
  for (const auto& E : Designer->GetPropertyEditors()) Names.push_back(E->GetName());
  EXPECT_EQ(Names, (std::vector<std::string>{"Tag"}));
}

TEST(PaletteTest, EveryShippedComponentIsOnThePageVantorDB) {
  vdb::VdbAsaDSRegister();
  vdb::VdbAsaLgRegister();
  vdb::VdbAlert::Register();
  const auto Classes = vcl::PaletteClasses("VantorDB");
  // Each class must appear on the page after the three Register calls above.
  for (const char* Name : {"TAsaSession", "TAsaSQL", "TAsaDataset", "TAsaStoredProc", "TAsaLogin", "TAsaAlert"})
    EXPECT_NE(std::find(Classes.begin(), Classes.end(), Name), Classes.end()) << Name;
}

}  // namespace
}  // namespace designtest

// Datasets and data sources in form files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DbTestUtil.h"
#include "rtl/ClassRegistry.h"
#include "rtl/FormFiles.h"

namespace {

using namespace vcl;
using dbtest::TMemDataSet;

// A stored dataset reads the same three people whenever it is created.
void RegisterMemDataSet() {
  // The static initializer makes the registration run once however many tests call this; the
  // factory fills three people as it creates each dataset, so a form read that sets Active = True
  // has rows to open.
  static const bool Registered = (DBRegisterClasses(),
                                  RegisterClass(
                                      "TMemDataSet",
                                      [](TComponent* Owner) -> TComponent* {
                                        auto* DataSet = new TMemDataSet(Owner);
                                        dbtest::FillPeople(*DataSet, 3);
                                        return DataSet;
                                      },
                                      {}, "TDataSet"),
                                  true);
  (void)Registered;
}

TEST(DBFormFilesTest, AStoredOpenDatasetReopensWithItsDataSource) {
  RegisterMemDataSet();
  TComponent Form(nullptr);
  Form.SetName("Form1");
  auto* DataSet = new TMemDataSet(&Form);
  dbtest::FillPeople(*DataSet, 3);
  DataSet->SetName("People");
  DataSet->SetAutoCalcFields(false);
  auto* Source = new TDataSource(&Form);
  Source->SetName("PeopleSource");
  Source->SetAutoEdit(false);
  Source->SetDataSet(DataSet);
  // Opened after the source links to it, so the written text holds both Active = True and the
  // DataSet reference by name.
  DataSet->Open();

  const std::string Text = ComponentToText(&Form);
  EXPECT_NE(Text.find("Active = True"), std::string::npos) << Text;
  EXPECT_NE(Text.find("AutoCalcFields = False"), std::string::npos) << Text;
  EXPECT_NE(Text.find("DataSet = People"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("Enabled"), std::string::npos) << Text;  // the default is not written

  // Reading the text builds a new Form1 with new children; the checks below show the source's
  // reference resolves to the copy's own People, that People reopened on its first row, and that
  // non-default properties came back.
  std::unique_ptr<TComponent> Copy(ComponentFromText(Text));
  auto* People = dynamic_cast<TMemDataSet*>(Copy->FindComponent("People"));
  auto* PeopleSource = dynamic_cast<TDataSource*>(Copy->FindComponent("PeopleSource"));
  ASSERT_NE(People, nullptr);
  ASSERT_NE(PeopleSource, nullptr);
  EXPECT_TRUE(People->Active());
  EXPECT_FALSE(People->AutoCalcFields());
  EXPECT_EQ(People->FieldByName("NAME")->AsString(), "name1");
  EXPECT_EQ(PeopleSource->DataSet(), People);
  EXPECT_EQ(PeopleSource->State(), dsBrowse);
  EXPECT_FALSE(PeopleSource->AutoEdit());
}

TEST(DBFormFilesTest, AStoredDatasetThatCannotOpenFailsTheRead) {
  RegisterMemDataSet();
  // Registered once as a TMemDataSet descendant whose factory arms FailInternalOpen, so the stored
  // Active = True makes the read itself raise the "cannot open" error.
  static const bool Registered = (RegisterClass(
                                      "TFailingMemDataSet",
                                      [](TComponent* Owner) -> TComponent* {
                                        auto* DataSet = new TMemDataSet(Owner);
                                        dbtest::FillPeople(*DataSet, 3);
                                        DataSet->FailInternalOpen = true;
                                        return DataSet;
                                      },
                                      {}, "TMemDataSet"),
                                  true);
  (void)Registered;
  const std::string Text =
      "object Form1: TComponent\r\n"
      "  object People: TFailingMemDataSet\r\n"
      "    Active = True\r\n"
      "  end\r\n"
      "end\r\n";
  // If the read returns, ADD_FAILURE fails the test and the unique_ptr frees the result; the
  // expected path lands in the catch.
  try {
    std::unique_ptr<TComponent> Read(ComponentFromText(Text));
    ADD_FAILURE() << "read without error";
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.Message()).find("cannot open"), std::string::npos) << E.Message();
  }
}

}  // namespace

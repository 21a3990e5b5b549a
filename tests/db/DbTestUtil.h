// Small fixtures shared by the dataset framework tests.
#pragma once

#include <memory>
#include <string>

#include "MemDataSet.h"
#include "db/DB.h"

namespace dbtest {

// A dataset of Count rows: ID 1..Count, NAME "name<ID>".
inline void FillPeople(TMemDataSet& DataSet, int32_t Count) {
  DataSet.SetColumns({{"ID", vcl::ftInteger}, {"NAME", vcl::ftString, 10}});
  for (int32_t I = 1; I <= Count; ++I) DataSet.AppendRow({I, std::string("name") + std::to_string(I)});
}

// A data link that counts what it is told.
class TCountingLink : public vcl::TDataLink {
 public:
  int32_t Changed = 0;         // DataSetChanged
  int32_t Scrolled = 0;        // DataSetScrolled
  int32_t LastDistance = 0;    // of the last DataSetScrolled
  int32_t RecordChanges = 0;   // RecordChanged with a field
  int32_t ActiveChanges = 0;
  int32_t EditingChanges = 0;
  int32_t Notifications() const { return Changed + Scrolled; }
  void Reset() { Changed = Scrolled = RecordChanges = ActiveChanges = EditingChanges = 0; }

 protected:
  void DataSetChanged() override { ++Changed; }
  void DataSetScrolled(int32_t Distance) override {
    ++Scrolled;
    LastDistance = Distance;
  }
  void RecordChanged(vcl::TField* Field) override {
    if (Field != nullptr) ++RecordChanges;
  }
  void ActiveChanged() override { ++ActiveChanges; }
  void EditingChanged() override { ++EditingChanges; }
};

// A dataset of Count people seen through a data source and a link that
// asks for Buffers records.
struct TLinkedPeople {
  TMemDataSet DataSet;
  vcl::TDataSource Source{nullptr};
  TCountingLink Link;

  explicit TLinkedPeople(int32_t Count, int32_t Buffers = 5) {
    FillPeople(DataSet, Count);
    Source.SetDataSet(&DataSet);
    Link.SetBufferCount(Buffers);
    Link.SetDataSource(&Source);
  }
  ~TLinkedPeople() { Link.SetDataSource(nullptr); }
  int32_t Row() { return DataSet.FieldByName("ID")->AsInteger() - 1; }
};

// The message of the EDatabaseError that Action raises, or "" when none.
template <class F>
std::string DatabaseErrorOf(F&& Action) {
  try {
    Action();
  } catch (const vcl::EDatabaseError& E) {
    return E.Message();
  }
  return "";
}

}  // namespace dbtest

// TVdbModelLink: the data link of a TVdbDatasetModel. It hands the
// dataset's events to its model and keeps nothing of its own.
#pragma once

#include <string>

#include "db/DB.DataLink.h"

namespace vdbqt {

class TVdbDatasetModel;

class TVdbModelLink : public vcl::TDataLink {
 public:
  explicit TVdbModelLink(TVdbDatasetModel& Model) : FModel(Model) {}
  std::string ClassName() const override { return "TVdbModelLink"; }

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int32_t Distance) override;
  void LayoutChanged() override;
  void RecordChanged(vcl::TField* Field) override;
  void EditingChanged() override;

 private:
  TVdbDatasetModel& FModel;
};

}  // namespace vdbqt

// TDataSource: connects a dataset to the data links of controls and
// detail datasets, passing the dataset's events on while it is enabled.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/DB.Types.h"
#include "rtl/Components.h"

namespace vcl {

class TDataLink;

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* AOwner);
  // Unlinks its data links and leaves its dataset.
  ~TDataSource() override;
  std::string ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return FDataSet; }
  // A dataset that leads back to this data source through its master links
  // raises "Circular datalinks are not allowed" and nothing changes.
  void SetDataSet(TDataSet* ADataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  // The dataset's state while enabled, else dsInactive.
  TDataSetState State() const { return FState; }
  // Whether DataSet leads, through master links, back to this data source.
  bool IsLinkedTo(TDataSet* DataSet) const;
  int32_t DataLinkCount() const { return static_cast<int32_t>(FDataLinks.size()); }
  // Puts the dataset into edit mode when AutoEdit allows and it browses.
  void Edit();

  TDataChangeEvent OnDataChange;
  TNotifyEvent OnStateChange;
  TNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void AddDataLink(TDataLink* DataLink);
  void RemoveDataLink(TDataLink* DataLink);
  void DataEvent(TDataEvent Event, intptr_t Info);
  void NotifyDataLinks(TDataEvent Event, intptr_t Info);
  void SetState(TDataSetState Value);
  void UpdateState();

  TDataSet* FDataSet = nullptr;          // not owned; the dataset unlinks itself
  std::vector<TDataLink*> FDataLinks;    // not owned; they unlink themselves
  TDataSetState FState = dsInactive;
  bool FEnabled = true;
  bool FAutoEdit = true;
};

}  // namespace vcl

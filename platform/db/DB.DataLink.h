// TDataLink: what a control or a detail dataset sees of a data source. It
// keeps a window of BufferCount records in the dataset's ring around the
// active record and turns the dataset's events into the virtual calls
// below.
#pragma once

#include <cstdint>
#include <string>

#include "db/DB.Types.h"
#include "rtl/Persistent.h"

namespace vcl {

class TDataSource;

class TDataLink : public TPersistent {
 public:
  TDataLink() = default;
  // Leaves its data source.
  ~TDataLink() override;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  std::string ClassName() const override { return "TDataLink"; }

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* ADataSource);
  TDataSet* DataSet() const;
  // The data source is enabled and its dataset open.
  bool Active() const { return FActive; }
  // The dataset is in the edit, insert or set-key state.
  bool Editing() const { return FEditing; }
  // Records the link wants to see at once; the dataset keeps at least as
  // many buffers as its largest link asks for.
  int32_t BufferCount() const { return FBufferCount; }
  void SetBufferCount(int32_t Value);
  // The active record's index within the link's window.
  int32_t ActiveRecord() const;
  void SetActiveRecord(int32_t Value);
  // Records in the link's window.
  int32_t RecordCount() const;
  // Asks the link's dataset to post pending changes of its controls.
  void UpdateRecord();
  // Puts the dataset into edit mode through the data source (AutoEdit);
  // answers whether the link is editing then.
  bool Edit();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // Distance: how many records the window scrolled.
  virtual void DataSetScrolled(int32_t /*Distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField** /*Field*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  // Field: the field that changed, or nullptr for the whole record.
  virtual void RecordChanged(TField* /*Field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;

  void DataEvent(TDataEvent Event, intptr_t Info);
  void UpdateState();
  void SetActive(bool Value);
  void SetEditing(bool Value);
  void UpdateRange();

  TDataSource* FDataSource = nullptr;  // not owned; it unlinks us when it goes
  int32_t FFirstRecord = 0;            // the window's first buffer in the ring
  int32_t FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FUpdating = false;              // inside UpdateData: no RecordChanged
};

}  // namespace vcl

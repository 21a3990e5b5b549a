/*
 * Relays a dataset's events to its data links and handlers. State follows the dataset's state
 * while enabled and is dsInactive otherwise. The dataset calls DataEvent, links join through
 * AddDataLink and leave through RemoveDataLink, and every state change goes through UpdateState
 * and SetState, which tell the links before OnStateChange.
 */
#include "db/DB.DataSource.h"

#include <algorithm>

#include "db/DB.Consts.h"
#include "db/DB.DataLink.h"
#include "db/DB.DataSet.h"
#include "db/DB.Error.h"
#include "db/DB.h"

namespace vcl {

using namespace dbconsts;

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) { DBRegisterClasses(); }

TDataSource::~TDataSource() {
  // Links are removed from the back, and each removal erases one from FDataLinks, so the loop ends
  // when the list is empty.
  Destroying();
  while (!FDataLinks.empty()) RemoveDataLink(FDataLinks.back());
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
  if (ADataSet == FDataSet) return;
  // The check runs before the old dataset is left, so a raise changes nothing; a null ADataSet
  // passes it.
  if (IsLinkedTo(ADataSet)) DatabaseError(SCircularDataLink, this);
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
  if (ADataSet != nullptr) ADataSet->AddDataSource(this);
}

void TDataSource::Edit() {
  // State is dsBrowse only while enabled with a dataset, so FDataSet is non-null here.
  if (FAutoEdit && FState == dsBrowse) FDataSet->Edit();
}

void TDataSource::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateState();
}

bool TDataSource::IsLinkedTo(TDataSet* DataSet) const {
  // The hop limit only guards against a chain made circular behind the
  // setters' backs.
  for (int32_t Hops = 0; DataSet != nullptr && Hops < 10000; ++Hops) {
    // For example, take a detail dataset whose source S1 sits on master M, and let M's source be
    // this one; the walk returns true on the second hop.
    TDataSource* Source = DataSet->GetDataSource();
    if (Source == nullptr) return false;
    if (Source == this) return true;
    DataSet = Source->DataSet();
  }
  return DataSet != nullptr;
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
}

void TDataSource::AddDataLink(TDataLink* DataLink) {
  FDataLinks.push_back(DataLink);
  DataLink->FDataSource = this;
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
  DataLink->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* DataLink) {
  DataLink->FDataSource = nullptr;
  std::erase(FDataLinks, DataLink);
  DataLink->UpdateState();
  // The buffer count is left alone while the dataset itself is being destroyed.
  if (FDataSet != nullptr && !FDataSet->ComponentState().Contains(csDestroying)) FDataSet->UpdateBufferCount();
}

void TDataSource::DataEvent(TDataEvent Event, intptr_t Info) {
  // This event is handled even when inactive, so a source can leave dsInactive.
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  NotifyDataLinks(Event, Info);
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // Info carries a TField pointer only for deFieldChange; the other change events report no
      // field.
      if (OnDataChange) OnDataChange(this, Event == deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyDataLinks(TDataEvent Event, intptr_t Info) {
  // Links showing several records first, so that single-record links see
  // the ring already settled. A link may leave while others are told.
  const std::vector<TDataLink*> Links = FDataLinks;
  // Each link is looked up in the live list before it is told, so a link removed meanwhile is
  // skipped; within each pass the last link added is told first.
  for (bool Multi : {true, false})
    for (auto It = Links.rbegin(); It != Links.rend(); ++It)
      if (((*It)->FBufferCount > 1) == Multi &&
          std::find(FDataLinks.begin(), FDataLinks.end(), *It) != FDataLinks.end())
        (*It)->DataEvent(Event, Info);
}

void TDataSource::SetState(TDataSetState Value) {
  if (FState == Value) return;
  const TDataSetState Prior = FState;
  FState = Value;
  // Links get the previous state as Info, after FState already holds the new one.
  NotifyDataLinks(deUpdateState, Prior);
  if (OnStateChange) OnStateChange(this);
}

void TDataSource::UpdateState() {
  SetState(FEnabled && FDataSet != nullptr ? FDataSet->State() : dsInactive);
}

}  // namespace vcl

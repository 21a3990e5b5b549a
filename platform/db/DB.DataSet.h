// TDataSet: the framework's dataset. It keeps a ring of record buffers
// that a descendant fills through the record-buffer protocol (GetRecord,
// bookmarks, the Internal... operations), tracks which buffer the
// descendant's cursor stands on, binds fields to the cursor's columns, and
// notifies its data sources.
//
// Record buffers belong to the descendant: it allocates and frees them
// through AllocRecordBuffer and FreeRecordBuffer. A descendant therefore
// closes itself in its own destructor (the base cannot call its overrides
// any more).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/DB.FieldDefs.h"
#include "db/DB.Fields.h"
#include "db/DB.Types.h"
#include "db/DB.UpdateError.h"
#include "rtl/Components.h"
#include "rtl/Variants.h"

namespace vcl {

class TDataSource;
class TIndexDef;
class TParams;
class TStream;

// A copy of a record's bookmark data, tagged with the dataset that made it.
// An empty bookmark stands for none.
class TBookmark {
 public:
  TBookmark() = default;
  bool empty() const { return FData.empty(); }
  size_t size() const { return FData.size(); }
  const uint8_t* data() const { return FData.data(); }
  bool operator==(const TBookmark&) const = default;

 private:
  friend class TDataSet;
  std::vector<uint8_t> FData;  // the bookmark data, BookmarkSize bytes
  uint64_t FDataSetSerial = 0; // which dataset made it
};

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* AOwner);
  // Leaves the data sources and frees the fields. Must find the dataset
  // closed (see above).
  ~TDataSet() override;
  std::string ClassName() const override { return "TDataSet"; }

  // Opening and closing. A failure while opening leaves the dataset
  // inactive, with CloseCursor run.
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return FState != dsInactive && FState != dsOpening; }
  void SetActive(bool Value);
  TDataSetState State() const { return FState; }
  bool Modified() const { return FModified; }
  bool CanModify() { return GetCanModify(); }
  bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool Found() const { return FFound; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }

  void CheckActive() const;
  // Open datasets raise, except while designing, where they close.
  void CheckInactive();
  void CheckBrowseMode();

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Answers the number of records actually moved (negative backwards).
  int32_t MoveBy(int32_t Distance);
  void Refresh();
  // Reads the buffers anew around the cursor's record: rmExact raises
  // "Record not found" when the cursor's record is gone; rmCenter puts the
  // record in the middle of the ring.
  void Resync(TResyncMode Mode);
  // Answers whether the cursor stands on a record and, with a Buffer,
  // copies it there (descendants).
  virtual bool GetCurrentRecord(uint8_t* Buffer);

  int32_t RecordCount() { return GetRecordCount(); }
  int32_t RecNo() { return GetRecNo(); }
  virtual void SetRecNo(int32_t Value);
  virtual bool IsSequenced();

  // Editing. Edit on an empty dataset inserts; Insert puts a new record
  // before the active one (it carries that record's bookmark), Append after
  // the last (flag bfEOF). Post, Cancel and Delete end in browse state and
  // read the buffers anew. The checked steps (InternalEdit, InternalPost,
  // InternalDelete) run with the cursor on the active record; an
  // EDatabaseError from them goes to OnEditError, OnPostError or
  // OnDeleteError, whose action fails (re-raise), aborts (EAbort) or
  // retries the step.
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Insert or Append, SetFields, Post; a record that cannot be written is
  // cancelled and the error passed on.
  void InsertRecord(const std::vector<Variant>& Values);
  void AppendRecord(const std::vector<Variant>& Values);
  // Values for the first fields in field order; Empty leaves a field as it
  // is, Null clears it. More values than fields raise before any is written.
  void SetFields(const std::vector<Variant>& Values);
  void ClearFields();
  // Asks the controls to write their pending edits (deUpdateRecord);
  // raises outside the edit states.
  void UpdateRecord();
  void CheckCanModify();

  // Searching and filtering: FindRecord is the descendant's (the base
  // raises "Capability not supported"); the textual Filter is only kept.
  virtual bool FindRecord(bool Restart, bool GoForward);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool Value);
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(const TFilterRecordEvent& Value);
  const std::string& Filter() const { return FFilterText; }
  void SetFilter(const std::string& Value) { SetFilterText(Value); }

  // Provider support, with the framework's defaults.
  virtual void PSStartTransaction() {}
  virtual void PSEndTransaction(bool /*Commit*/) {}
  virtual bool PSInTransaction() { return false; }
  virtual bool PSIsSQLBased() { return false; }
  virtual bool PSIsSQLSupported() { return false; }
  virtual std::string PSGetQuoteChar() { return std::string(); }
  // The parameters a provider passes on; owned by the dataset.
  virtual TParams* PSGetParams() { return nullptr; }
  virtual void PSSetParams(TParams* /*AParams*/) {}
  virtual void PSReset() {}
  // An update error for a failed update: E's message, no context, code 0,
  // the previous error's code, E itself kept.
  virtual std::unique_ptr<EUpdateError> PSGetUpdateException(std::exception_ptr E, const EUpdateError* Prev);
  // Whether the descendant applied the update itself.
  virtual bool PSUpdateRecord(TUpdateKind /*UpdateKind*/, TDataSet* /*Delta*/) { return false; }
  virtual void PSExecute();
  virtual std::string PSGetTableName() { return std::string(); }
  // A new definition of the order the rows come in (the caller owns it),
  // or none.
  virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder();
  virtual void PSSetCommandText(const std::string& /*CommandText*/) {}
  // Runs a statement; with ResultSet, hands out the open result.
  virtual int32_t PSExecuteStatement(const std::string& ASQL, TParams* AParams,
                                     std::unique_ptr<TDataSet>* ResultSet = nullptr);

  // Bookmarks. A bookmark of another dataset or of the wrong size raises
  // "Invalid bookmark"; an empty one does nothing.
  bool BookmarkAvailable();
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& Bookmark);
  void FreeBookmark(TBookmark& Bookmark) { Bookmark = TBookmark(); }
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& Value) { GotoBookmark(Value); }
  int32_t BookmarkSize() const { return FBookmarkSize; }
  // -1, 0 or 1 (descendants; the base answers 0).
  virtual int32_t CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2);
  // Whether the bookmark names a record of this dataset (descendants; the
  // base only checks that it is this dataset's).
  virtual bool BookmarkValid(const TBookmark& Bookmark);

  // Fields.
  TFieldDefs* FieldDefs() const { return FFieldDefs.get(); }
  TFields* Fields() const { return FFields.get(); }
  TField* Fields(int32_t Index) const;
  int32_t FieldCount() const { return FFields->Count(); }
  TField* FindField(const std::string& FieldName) const { return FFields->FindField(FieldName); }
  // Raises "<dataset>: Field '<name>' not found".
  TField* FieldByName(const std::string& FieldName) const;
  // Appends the fields of a ";"-separated name list; an unknown or empty
  // name raises and appends nothing.
  void GetFieldList(std::vector<TField*>& List, const std::string& FieldNames) const;
  // One name: its value; several: a Variant array of their values.
  Variant FieldValues(const std::string& FieldName);
  void SetFieldValues(const std::string& FieldName, const Variant& Value);
  bool DefaultFields() const { return FDefaultFields; }
  void GetFieldNames(std::vector<std::string>& List);

  // Field data in native buffer formats (see the field classes). A null
  // Buffer asks whether the field is NULL, or sets it NULL.
  virtual bool GetFieldData(TField* Field, void* Buffer) = 0;
  virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
  // Converts zero-terminated text between the ANSI and OEM code pages;
  // Dest holds at least as many bytes as Src (in place allowed). Answers
  // the length; the base only copies.
  virtual int32_t Translate(const char* Src, char* Dest, bool ToOem);
  // A stream over a blob field's value of the current record.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);

  // Searching (descendants; the base raises "Capability not supported").
  virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
  virtual Variant Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields);

  // Data sources and controls.
  TDataSource* DataSource() { return GetDataSource(); }
  // Whether DataSource leads, through master links, to this dataset.
  bool IsLinkedTo(TDataSource* DataSource);
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  // Passes Event on to the data sources unless controls are disabled.
  virtual void DataEvent(TDataEvent Event, intptr_t Info);

  TDataSetNotifyEvent BeforeOpen;
  TDataSetNotifyEvent AfterOpen;
  TDataSetNotifyEvent BeforeClose;
  TDataSetNotifyEvent AfterClose;
  TDataSetNotifyEvent BeforeScroll;
  TDataSetNotifyEvent AfterScroll;
  TDataSetNotifyEvent BeforeRefresh;
  TDataSetNotifyEvent AfterRefresh;
  TDataSetNotifyEvent OnCalcFields;
  TDataSetNotifyEvent BeforeInsert;
  TDataSetNotifyEvent AfterInsert;
  TDataSetNotifyEvent BeforeEdit;
  TDataSetNotifyEvent AfterEdit;
  TDataSetNotifyEvent BeforePost;
  TDataSetNotifyEvent AfterPost;
  TDataSetNotifyEvent BeforeCancel;
  TDataSetNotifyEvent AfterCancel;
  TDataSetNotifyEvent BeforeDelete;
  TDataSetNotifyEvent AfterDelete;
  TDataSetNotifyEvent OnNewRecord;
  TDataSetErrorEvent OnEditError;
  TDataSetErrorEvent OnPostError;
  TDataSetErrorEvent OnDeleteError;

 protected:
  // The cursor.
  virtual void OpenCursor(bool InfoQuery);
  virtual void CloseCursor();
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalHandleException() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalRefresh() {}
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  // The base checks that required fields have values.
  virtual void InternalPost();
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(uint8_t* Buffer, bool Append) = 0;
  virtual void SetFilterText(const std::string& Value);
  // Runs Operation until it succeeds, handing an EDatabaseError to
  // ErrorEvent (see Edit).
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
  // Forgets what the fields held for the record being edited (blob fields'
  // Modified).
  void FreeFieldBuffers();
  void CheckRequiredFields();
  virtual void InitFieldDefs();
  virtual bool GetCanModify() { return true; }
  virtual TDataSource* GetDataSource() { return nullptr; }
  void Loaded() override;
  void SetState(TDataSetState Value);
  // Enters a state for an internal step (filtering, key or calculated
  // values) without notifying anyone; controls count as disabled until
  // RestoreState. Modified is kept. Answers the state to restore.
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);
  void SetModified(bool Value) { FModified = Value; }
  void SetFound(bool Value) { FFound = Value; }

  // Record buffers.
  virtual uint8_t* AllocRecordBuffer();
  virtual void FreeRecordBuffer(uint8_t*& Buffer);
  virtual int32_t GetRecordSize() { return 0; }
  virtual TGetResult GetRecord(uint8_t* Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual void InternalInitRecord(uint8_t* Buffer) = 0;
  virtual void InitRecord(uint8_t* Buffer);
  virtual void ClearCalcFields(uint8_t* /*Buffer*/) {}
  virtual void InternalSetToRecord(uint8_t* Buffer) = 0;
  virtual int32_t GetRecordCount() { return -1; }
  virtual int32_t GetRecNo() { return -1; }
  uint8_t* ActiveBuffer() const;
  uint8_t* CalcBuffer() const { return FCalcBuffer; }
  uint8_t* TempBuffer() const;
  int32_t BufferCount() const { return FBufferCount; }
  int32_t ActiveRecord() const { return FActiveRecord; }
  // Records held in the ring.
  int32_t BufferedRecordCount() const { return FRecordCount; }
  uint8_t* Buffers(int32_t Index) const;
  void SetBufferCount(int32_t Value);
  void UpdateBufferCount();
  bool GetNextRecord();
  bool GetPriorRecord();
  int32_t GetNextRecords();
  int32_t GetPriorRecords();
  void ClearBuffers();
  void ActivateBuffers();
  // The cursor's position among the buffers: SetCurrentRecord moves the
  // descendant's cursor to the record of buffer Index, UpdateCursorPos to
  // the active record, CursorPosChanged forgets where it stands.
  void SetCurrentRecord(int32_t Index);
  void UpdateCursorPos();
  void CursorPosChanged() { FCurrentRecord = -1; }
  // A descendant that refilled the buffers from its first record (a detail
  // following its master) says the dataset stands at its beginning.
  void SetBof(bool Value) { FBOF = Value; }

  // Bookmark data in record buffers.
  void SetBookmarkSize(int32_t Value) { FBookmarkSize = Value; }
  virtual void GetBookmarkData(uint8_t* Buffer, void* Data) = 0;
  virtual void SetBookmarkData(uint8_t* Buffer, const void* Data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(uint8_t* Buffer) = 0;
  virtual void SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Value) = 0;
  // Data is BookmarkSize bytes of bookmark data.
  virtual void InternalGotoBookmark(const void* Bookmark) = 0;

  // Fields.
  virtual void CreateFields();
  virtual void DestroyFields();
  virtual void BindFields(bool Binding);
  int32_t CalcFieldsSize() const { return FCalcFieldsSize; }
  int32_t BlobFieldCount() const { return FBlobFieldCount; }
  // Runs the calculations on Buffer in the calculated-fields state.
  virtual void GetCalcFields(uint8_t* Buffer);
  virtual void CalculateFields(uint8_t* Buffer);
  virtual void DoOnCalcFields();

  // Events.
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoOnNewRecord();

 private:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;
  friend class TFieldDefs;

  void DoInternalOpen();
  void BeginInsertAppend();
  void AddWholeRecord(const std::vector<Variant>& Values, bool AtEnd);
  void EndInsertAppend();
  void OpenCursorComplete();
  void CloseAfterFailedOpen() noexcept;
  void SetBufListSize(int32_t Value);
  void FreeBuffers() noexcept;
  void MoveBuffer(int32_t CurIndex, int32_t NewIndex);
  void AddDataSource(TDataSource* DataSource);
  void RemoveDataSource(TDataSource* DataSource);
  void CheckBookmark(const TBookmark& Bookmark) const;
  void UpdateCalcFields(TField* Field);

  std::unique_ptr<TFieldDefs> FFieldDefs;
  std::unique_ptr<TFields> FFields;
  std::vector<TDataSource*> FDataSources;  // not owned; they unlink themselves
  // The ring: FBufferCount record buffers and one spare (the temporary
  // buffer), allocated by the descendant.
  std::vector<uint8_t*> FBuffers;
  TFilterRecordEvent FOnFilterRecord;
  std::string FFilterText;
  uint8_t* FCalcBuffer = nullptr;          // the buffer being calculated
  uint64_t FSerial;                        // tags this dataset's bookmarks
  int32_t FBufferCount = 0;
  int32_t FRecordCount = 0;                // buffers holding records
  int32_t FActiveRecord = 0;               // index of the active buffer
  int32_t FCurrentRecord = -1;             // buffer the cursor stands on, -1 unknown
  int32_t FBookmarkSize = 0;
  int32_t FCalcFieldsSize = 0;
  int32_t FBlobFieldCount = 0;
  int32_t FDisableCount = 0;
  TDataSetState FState = dsInactive;
  TDataSetState FDisableState = dsInactive;  // state when controls were disabled
  TDataEvent FEnableEvent = deDataSetChange; // sent by the last EnableControls
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  bool FFound = false;
  bool FAutoCalcFields = true;
  bool FDefaultFields = false;
  bool FInternalOpenComplete = false;
  bool FStreamedActive = false;
  bool FFiltered = false;
};

}  // namespace vcl

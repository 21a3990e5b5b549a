// TVantorDataset: the framework dataset over one statement of the frame. It
// prepares the statement from its SQL text, opens it with the values of its
// parameters and copies each fetched row into a record buffer; the concrete
// descendant supplies the statement class and the conversions between the
// statement's row format and the framework's field buffers.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/VdbBasDS.DataLink.h"
#include "core/VdbBasDS.DatasetError.h"
#include "core/VdbBasDS.IndexDef.h"
#include "core/VdbBasDS.Params.h"
#include "core/VdbBase.FieldDef.h"
#include "core/VdbBase.Session.h"
#include "core/VdbBase.Statement.h"
#include "db/DB.DataSet.h"
#include "db/DB.Params.h"
#include "rtl/Classes.h"

namespace vdb {

// The outcome of one fetch; by position the framework's get results.
enum TVantorFetchError : uint8_t { NoError, BOFError, EOFError, FetchError };

// How LocateRecordForKey searches; each caller's choice is in its comment.
struct TVantorSearchOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;
  bool Nearest = false;         // the first row that does not sort before the key
  bool MoveToRow = true;        // else the key buffer receives the found row
  bool CheckIndex = true;       // ordered only when the keys lead the index
  bool StartAtCurrent = false;  // try the statement's current row first
  bool NoRestart = false;       // go on from the current row, not the first
};

// Record buffer layout (all offsets from the buffer's start):
//   data area        RecordSize bytes, the statement's row as it holds it
//   calculated area  CalcFieldsSize bytes: per field a flag byte, the value
//   blob cache       4 bytes per blob field: a handle into the dataset's
//                    table of cached values (0 = nothing cached)
//   bookmark         8 bytes: row number (int32), flag word (uint32; its
//                    low byte is the framework's bookmark flag)
//   indicators       IndicatorSize bytes, the statement's null indicators
class TVantorDataset : public vcl::TDataSet {
 public:
  explicit TVantorDataset(vcl::TComponent* AOwner);
  // A descendant's destructor calls Shutdown() first (the statement and
  // the record buffers need its overrides).
  ~TVantorDataset() override;
  std::string ClassName() const override { return "TVantorDataset"; }

  // --- Preparing
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return FPrepared; }
  void SetPrepare(bool Value);
  // Closes, then unprepares.
  virtual void Disconnect();

  // --- Session
  TVantorSession* Session() const { return FStatement->GetSessionObject(); }
  void SetSession(TVantorSession* Value);
  TVantorSQL* Statement() const { return FStatement.get(); }

  // --- Properties
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool SyncInserts() const { return FSyncInserts; }
  void SetSyncInserts(bool Value);
  int32_t RowsAffected() const { return GetRowsAffected(); }
  bool StillInProc() const { return GetStillInProc(); }
  void Resume();

  // --- SQL and parameters
  vcl::TStrings* SQL() const { return FSQL.get(); }
  void SetSQL(vcl::TStrings* Value) { SetQuery(Value); }
  const std::string& Text() const { return FText; }
  TVantorParams* Params() const { return FParams.get(); }
  void SetParams(TVantorParams* Value) { SetParamsList(Value); }
  TVantorParam* ParamByName(const std::string& Name) const { return FParams->ParamByName(Name); }
  int32_t ParamsCount() const { return FParams->Count(); }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }
  // Clears Params and builds it anew from the SQL text.
  void ResetParamsList();

  // --- Master link
  vcl::TDataSource* DataSource() const { return FDataLink->DataSource(); }
  virtual void SetDataSource(vcl::TDataSource* Value);

  // --- Errors
  // Raises the statement's last error when Status is false and it is an
  // error (negative code).
  void Check(bool Status);

  // --- Framework overrides (public in the framework)
  bool GetCurrentRecord(uint8_t* Buffer) override;
  void SetRecNo(int32_t Value) override;
  bool IsSequenced() override;
  bool GetFieldData(vcl::TField* Field, void* Buffer) override;
  void SetFieldData(vcl::TField* Field, const void* Buffer) override;
  int32_t Translate(const char* Src, char* Dest, bool ToOem) override;
  // Both empty 0, only the second empty -1, only the first empty 1; both
  // given: by row number, or 2 while the cursor is closed.
  int32_t CompareBookmarks(const vcl::TBookmark& Bookmark1, const vcl::TBookmark& Bookmark2) override;
  bool BookmarkValid(const vcl::TBookmark& Bookmark) override;

  // --- Searching (VdbBasDS.Search.cpp): scans of the cursor
  bool Locate(const std::string& KeyFields, const vcl::Variant& KeyValues, vcl::TLocateOptions Options) override;
  // As Locate, from the row after the current one.
  bool LocateNext(const std::string& KeyFields, const vcl::Variant& KeyValues, vcl::TLocateOptions Options);
  vcl::Variant Lookup(const std::string& KeyFields, const vcl::Variant& KeyValues,
                      const std::string& ResultFields) override;
  // One value per index field in index order; index fields without a
  // value stay NULL.
  void SetKeyFields(const std::vector<vcl::Variant>& Values);
  bool GotoKey();
  bool GotoNearest();
  bool FindKey(const std::vector<vcl::Variant>& Values);
  bool FindNearest(const std::vector<vcl::Variant>& Values);
  // The ORDER BY columns that are fields, from open to close.
  TVantorIndexDefs* IndexDefs() const { return FIndexDefs.get(); }
  // Ascending index fields as Fields, descending ones as DescFields.
  std::unique_ptr<vcl::TIndexDef> PSGetDefaultOrder() override;

  // --- Provider support (VdbBasDS.Provider.cpp)
  // A provider's transaction keeps the dataset's use of the session (flag
  // 4) from its start to its end, even while the dataset is closed.
  void PSStartTransaction() override;
  // Commits or rolls back; the session use goes also when that fails.
  void PSEndTransaction(bool Commit) override;
  bool PSInTransaction() override;
  bool PSIsSQLBased() override { return true; }
  bool PSIsSQLSupported() override { return true; }
  std::string PSGetQuoteChar() override { return "\""; }
  // A copy of Params (names, directions, values), refilled on each call;
  // owned by the dataset.
  vcl::TParams* PSGetParams() override;
  // Takes the provider's values (see TVantorParams::AssignProviderParams)
  // and closes the dataset.
  void PSSetParams(vcl::TParams* AParams) override;
  // Reopens the cursor of an open dataset on the active record's row. The
  // record buffers are not read again: the caller moves next (First, or a
  // bookmark), and the framework places the cursor before it reads on.
  void PSReset() override;
  // A dataset error carries the server's code into the update error.
  std::unique_ptr<vcl::EUpdateError> PSGetUpdateException(std::exception_ptr E,
                                                           const vcl::EUpdateError* Prev) override;
  // OnUpdateRecord applies the update: true only when it answers uaApplied.
  bool PSUpdateRecord(vcl::TUpdateKind UpdateKind, vcl::TDataSet* Delta) override;

  // --- Filtering (VdbBasDS.Filter.cpp): OnFilterRecord only
  bool FindRecord(bool Restart, bool GoForward) override;
  void SetFiltered(bool Value) override;
  void SetOnFilterRecord(const vcl::TFilterRecordEvent& Value) override;

  // --- Blob cache of record buffers
  std::string GetBlobData(vcl::TField* Field, uint8_t* Buffer) const;
  // Only into the active buffer.
  void SetBlobData(vcl::TField* Field, uint8_t* Buffer, const std::string& Value);
  void ClearBlobCache(uint8_t* Buffer);
  // A TVantorDatasetBlobStream on the blob field Field.
  std::unique_ptr<vcl::TStream> CreateBlobStream(vcl::TField* Field, vcl::TBlobStreamMode Mode) override;

  // --- Layout of the record buffers of the open dataset
  int32_t RecordBufferSize() const { return FRecordBufferSize; }
  int32_t BlobCacheOffset() const { return FBlobCacheOffset; }
  int32_t BookmarkOffset() const { return FBookmarkOffset; }
  int32_t IndicatorOffset() const { return FIndicatorOffset; }

  vcl::TUpdateRecordEvent OnUpdateRecord;

 protected:
  // Makes the statement through CreateVantorSQL; every concrete
  // descendant's constructor calls it (a base constructor cannot reach the
  // descendant's factory).
  void CreateStatement();

  // --- Virtual operations of the engine, in this order
  virtual std::unique_ptr<TVantorSQL> CreateVantorSQL() = 0;
  virtual void RecBufToField(const TVantorFieldDef* FieldDef, const uint8_t* Source, void* Dest) = 0;
  virtual void FieldToRecBuf(const TVantorFieldDef* FieldDef, uint8_t* Dest, const void* Source) = 0;
  virtual void CreateHandle();
  virtual void PrepareSQL(const std::string& Text);
  virtual void CreateCursor(bool GenHandle);
  virtual void CreateParamDesc() {}
  virtual void SetServerParams() {}
  virtual void GetParamValues(vcl::Variant& Values);
  virtual bool SetDBFlag(int32_t Flag, bool Value);
  virtual void GetCursor(bool GenHandle);
  virtual void CheckUnPrepared();
  virtual void QueryUniqueFields(std::string& Text) { Text.clear(); }
  // The key query for a table of the given owner, with the parameters
  // table_name and owner_name; false when the dataset has none (the query
  // without owner is used then).
  virtual bool QueryOwnerUniqueFields(const std::string& Owner, std::string& Text);
  virtual void SetQuery(vcl::TStrings* Value);
  virtual void QueryChanged(vcl::TObject* Sender);
  virtual void SetParamsList(TVantorParams* Value);
  // Whether the statement's row numbers are exact after a move to the end
  // (the server counts the rows of a cursor); without them records read
  // backwards from the end cannot be told apart by row.
  virtual bool RowNumbersExact() { return true; }

  // --- Steps of the engine
  void SetPrepared(bool Value);
  static std::string TrimSQL(const std::string& Text);
  void FreeStatement();

  // --- Master values (VdbBasDS.MasterDetail.cpp)
  // Unbound parameters take the master's field of the same name (the
  // framework's field-not-found error when it has none); they stay unbound.
  void SetParamsFromCursor();
  // Runs the query again with the master's current values while the
  // master is open and not in the set-key state: the prepared statement is
  // reopened and the buffers read from its first row without closing the
  // dataset; a statement that cannot be reopened closes and reopens the
  // dataset.
  void RefreshParams();

  // --- Editing (VdbBasDS.Editing.cpp)
  // Closes and reopens the cursor, then goes to the row whose KeyFields
  // (when given) equal those in KeyBuffer, else by Mode: 0 back to the
  // active record's row, 1 to the start, 2 to the end.
  void RefreshCursor(const std::vector<vcl::TField*>* KeyFields, uint8_t* KeyBuffer, int32_t Mode);
  // Closes the statement without closing the dataset and opens it again
  // with the current parameter values; raises when it cannot.
  void ReopenCursor();
  // After an insert: the new row found again by its key fields (with
  // SyncInserts), else the end (AtEnd) or the record's row.
  void SynchronizeCursor(bool AtEnd);
  void UpdateKeyFields();
  void UpdateIndexFields();
  // Whether Fields lead the index, in its order.
  bool MapsToIndex(const std::vector<vcl::TField*>& Fields) const;
  // The search routine; the key values are those of KeyFields in KeyBuffer
  // (a record buffer).
  bool LocateRecordForKey(const std::vector<vcl::TField*>& KeyFields, uint8_t* KeyBuffer,
                          TVantorSearchOptions Options);
  // Common part of Locate, LocateNext and Lookup.
  bool LocateRecord(const std::string& KeyFields, const vcl::Variant& KeyValues, bool Next, bool SyncCursor,
                    vcl::TLocateOptions Options);
  // Locate and LocateNext: the search, then the found record shown.
  bool LocateAndShow(const std::string& KeyFields, const vcl::Variant& KeyValues, bool Next,
                     vcl::TLocateOptions Options);
  // NULL sorts before every value: 1 when only the row value is NULL, -1
  // when only the key value is, else 0.
  int32_t CompareNulls(const uint8_t* KeyIndicators, const uint8_t* RowIndicators, const TVantorFieldDef* FieldDef,
                       bool& KeyPresent, bool& RowPresent);
  // Two present values lying in row buffers, by the key field's type.
  int32_t CompareValues(const uint8_t* KeyValue, const uint8_t* RowValue, int32_t Length,
                        const TVantorFieldDef* FieldDef, vcl::TFieldType FieldType, bool CaseInsensitive);
  // The locale comparison of two texts of the given lengths (each bounded
  // by its own end, never read past it).
  int32_t CompareStringValue(const char* Key, int32_t KeyLength, const char* Row, int32_t RowLength,
                             bool CaseInsensitive);
  int32_t GetRowsAffected() const { return FStatement->RowsProcessed(); }
  bool GetStillInProc() const { return FStatement->StillInProc(); }
  // The record buffer that field reads and writes address in the current
  // state, or null.
  uint8_t* GetActiveRecBuf();
  uint8_t* GetOldRecord();
  // Runs OnFilterRecord on Buffer in the filter state.
  bool RecordFilter(uint8_t* Buffer);
  // Whether the statement numbers rows from the end now (after a move to
  // the end without exact row counts), and whether Buffer's row was
  // numbered so. Such rows are found again, but their numbers are no row
  // numbers (RecNo -1).
  bool CountingFromEnd();
  bool RecordFromEnd(const uint8_t* Buffer) const;
  // Closes and frees the statement while the descendant's overrides still
  // run. Idempotent.
  void Shutdown();

  // --- Framework overrides
  uint8_t* AllocRecordBuffer() override;
  void FreeRecordBuffer(uint8_t*& Buffer) override;
  int32_t GetRecordSize() override { return FStatement->RecordSize(); }
  void InternalInitRecord(uint8_t* Buffer) override;
  void InitRecord(uint8_t* Buffer) override;
  void ClearCalcFields(uint8_t* Buffer) override;
  vcl::TGetResult GetRecord(uint8_t* Buffer, vcl::TGetMode GetMode, bool DoCheck) override;
  void GetBookmarkData(uint8_t* Buffer, void* Data) override;
  void SetBookmarkData(uint8_t* Buffer, const void* Data) override;
  vcl::TBookmarkFlag GetBookmarkFlag(uint8_t* Buffer) override;
  void SetBookmarkFlag(uint8_t* Buffer, vcl::TBookmarkFlag Value) override;
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalSetToRecord(uint8_t* Buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  int32_t GetRecordCount() override;
  int32_t GetRecNo() override;
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() override;
  bool GetCanModify() override;
  void InternalHandleException() override;
  vcl::TDataSource* GetDataSource() override { return FDataLink->DataSource(); }
  void DoBeforeEdit() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalAddRecord(uint8_t* Buffer, bool Append) override;
  void InternalDelete() override;
  void InternalCancel() override;
  void InternalRefresh() override;
  void DefineProperties(vcl::TFiler* Filer) override;

  std::unique_ptr<TVantorSQL> FStatement;
  std::unique_ptr<vcl::TStringList> FSQL;
  std::string FText;
  bool FParamCheck = true;
  bool FPrepared = false;
  uint8_t* FFilterBuffer = nullptr;        // the record of the filter state
  std::vector<uint8_t> FOldRecord;         // old values, one record buffer (open only)
  int32_t FRecordBufferSize = 0;
  bool FReadOnly = true;
  int32_t FBlobCacheOffset = 0;
  int32_t FBookmarkOffset = 0;
  int32_t FIndicatorOffset = 0;
  std::unique_ptr<TVantorParams> FParams;
  std::unique_ptr<TVantorDataLink> FDataLink;
  uint8_t FDBFlags = 0;                    // users of the session connection, bits 0..7
  bool FAtEnd = false;                     // the last positioning was a move to the end
  bool FDescribeOnly = false;
  bool FResuming = false;
  bool FResultReadOnly = false;
  bool FEditCheckFailed = false;
  bool FSyncInserts = false;
  std::vector<vcl::TField*> FKeyFields;    // not owned
  // The row (data and indicators) as the server had it when the record
  // went into edit mode; empty when there was no row to read.
  std::vector<uint8_t> FEditRow;
  // Length and hash of each long value the row had then (the row buffer
  // holds only a prefix of it).
  struct TEditLongValue {
    int32_t FieldNo;
    int32_t Size;
    size_t Hash;
  };
  std::vector<TEditLongValue> FEditLongValues;
  uint8_t* FKeyBuffer = nullptr;
  std::unique_ptr<TVantorIndexDefs> FIndexDefs = std::make_unique<TVantorIndexDefs>(this);
  // Leading index entries the rows are known to be sorted by: plain
  // columns of the ORDER BY clause with nothing unknown before them.
  int32_t FOrderedEntries = 0;
  bool FUseIndexOrder = true;
  bool FBlobCaching = true;
  std::unique_ptr<vcl::TParams> FProviderParams;

 private:
  friend class TVantorDatasetBlobStream;
  friend class TVantorDataLink;
  // The cached value in Field's slot of Buffer, without a copy.
  const std::string& BlobValue(vcl::TField* Field, uint8_t* Buffer) const;
  // Stores Value in the slot like SetBlobData, taking its bytes.
  void TakeBlobData(vcl::TField* Field, uint8_t* Buffer, std::string&& Value);
  // The statement's after-close and after-unprepare events.
  void StatementClosed(vcl::TObject* Sender);
  void StatementUnprepared(vcl::TObject* Sender);
  // Bookmark data of Buffer.
  int32_t RowOf(const uint8_t* Buffer) const;
  void SetRow(uint8_t* Buffer, int32_t Row, vcl::TBookmarkFlag Flag, bool FromEnd);
  // Copies the statement's current row into Buffer.
  void TakeRow(uint8_t* Buffer);
  // The blob-cache slot Index of Buffer (4 bytes, possibly unaligned).
  uint8_t* BlobSlot(uint8_t* Buffer, int32_t Index) const;
  void ReleaseBlobSlot(uint32_t& Handle);
  // Whether moves of the statement must keep the written blob values (a
  // record is being edited or inserted).
  bool KeepsPendingBlobs() const;
  // Editing steps (VdbBasDS.Editing.cpp).
  [[noreturn]] void RaiseRecordChanged();
  void PutRecord(const uint8_t* Record);
  bool SameAsEditRow() const;
  void TakeEditLongValues();
  void CheckEditedRow();
  void PostEdit(const uint8_t* Record);
  void PostInsert(const uint8_t* Record, bool AtEnd);

  // Cached blob values; handle h is FBlobValues[h - 1]. Free entries are
  // reused through FFreeBlobHandles.
  std::vector<std::string> FBlobValues;
  std::vector<uint32_t> FFreeBlobHandles;
  bool FShutDown = false;
};

}  // namespace vdb

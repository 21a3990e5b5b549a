// A dataset over rows held in memory, for driving the framework's
// record-buffer protocol in tests. Rows keep their values in the fields'
// native formats; a record buffer is the row's bytes, the calculated-field
// area, then the bookmark (row id, flag).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/DB.h"

namespace dbtest {

struct TMemColumn {
  std::string Name;
  vcl::TFieldType Type;
  int32_t Size = 0;  // characters or bytes for sized types
};

class TMemDataSet : public vcl::TDataSet {
 public:
  explicit TMemDataSet(vcl::TComponent* AOwner = nullptr);
  ~TMemDataSet() override;
  std::string ClassName() const override { return "TMemDataSet"; }

  // The columns the cursor delivers; set while closed.
  void SetColumns(std::vector<TMemColumn> Columns) { FColumns = std::move(Columns); }
  // Rows, values by column (Null for NULL), as another user would change
  // them: the open dataset notices only when it reads again.
  void AppendRow(const std::vector<vcl::Variant>& Values);
  void InsertRow(size_t Index, const std::vector<vcl::Variant>& Values);
  void DeleteRow(size_t Index);
  size_t RowCount() const { return FRows.size(); }
  // The stored rows: the first column as integers, the text of a string
  // column, a blob column's bytes.
  std::vector<int32_t> Ids() const;
  std::string RowName(size_t Index) const;
  std::string RowBlob(size_t Index, size_t Column) const;
  // The active record's bookmark flag, and the row its bookmark names.
  vcl::TBookmarkFlag ActiveBookmarkFlag() { return GetBookmarkFlag(ActiveBuffer()); }
  int32_t ActiveBookmarkRow();

  // Failures to inject into opening, and what the cursor's open and close
  // did (a descendant's resources, such as a session's use count).
  bool FailInternalOpen = false;
  // Editing: failures to inject and what the Internal... steps saw.
  bool ReadOnly = false;
  int32_t FailEdits = 0;            // InternalEdit raises this many times
  std::string FailDeleteWith;       // "convert": InternalDelete raises EConvertError
  int32_t EditCalls = 0;
  int32_t PostCalls = 0;
  int32_t CancelRow = -1;           // the cursor's row when InternalCancel ran
  int32_t CursorUses = 0;
  int32_t CloseCursorCalls = 0;
  int32_t HandledExceptions = 0;
  TMemDataSet* MasterSource = nullptr;

  // The framework's protected parts that tests look at.
  using vcl::TDataSet::ActiveRecord;
  using vcl::TDataSet::BufferCount;
  using vcl::TDataSet::BufferedRecordCount;
  using vcl::TDataSet::CalcFieldsSize;
  using vcl::TDataSet::SetBufferCount;
  using vcl::TDataSet::UpdateCursorPos;
  // The row of buffer Index (0-based position in the rows), or -1.
  int32_t BufferRow(int32_t Index);
  int32_t CursorRow() const { return FCursor; }
  // Makes the descendant's cursor stand elsewhere, as a search would.
  void MoveCursorTo(int32_t Row) {
    FCursor = Row;
    FCursorGone = false;
    CursorPosChanged();
  }
  // A fresh record in the temporary buffer, written and read in the filter
  // state, as searches fill their key values.
  void BeginScratch();
  void EndScratch();

  bool GetFieldData(vcl::TField* Field, void* Buffer) override;
  void SetFieldData(vcl::TField* Field, const void* Buffer) override;
  int32_t CompareBookmarks(const vcl::TBookmark& Bookmark1, const vcl::TBookmark& Bookmark2) override;
  bool BookmarkValid(const vcl::TBookmark& Bookmark) override;
  vcl::Variant Lookup(const std::string& KeyFields, const vcl::Variant& KeyValues,
                      const std::string& ResultFields) override;
  std::unique_ptr<vcl::TStream> CreateBlobStream(vcl::TField* Field, vcl::TBlobStreamMode Mode) override;
  void SetRecNo(int32_t Value) override;
  // A master data source for IsLinkedTo.
  void SetMasterDataSource(vcl::TDataSource* Value);

 protected:
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return FOpen; }
  void InternalInitFieldDefs() override;
  void InternalHandleException() override { ++HandledExceptions; }
  void InternalFirst() override {
    FCursor = -1;
    FCursorGone = false;
  }
  void InternalLast() override {
    FCursor = static_cast<int32_t>(FRows.size());
    FCursorGone = false;
  }
  int32_t GetRecordSize() override { return FRecordSize; }
  uint8_t* AllocRecordBuffer() override;
  void FreeRecordBuffer(uint8_t*& Buffer) override;
  vcl::TGetResult GetRecord(uint8_t* Buffer, vcl::TGetMode GetMode, bool DoCheck) override;
  void InternalInitRecord(uint8_t* Buffer) override;
  void ClearCalcFields(uint8_t* Buffer) override;
  void InternalSetToRecord(uint8_t* Buffer) override;
  int32_t GetRecordCount() override;
  int32_t GetRecNo() override;
  void GetBookmarkData(uint8_t* Buffer, void* Data) override;
  void SetBookmarkData(uint8_t* Buffer, const void* Data) override;
  vcl::TBookmarkFlag GetBookmarkFlag(uint8_t* Buffer) override;
  void SetBookmarkFlag(uint8_t* Buffer, vcl::TBookmarkFlag Value) override;
  void InternalGotoBookmark(const void* Bookmark) override;
  vcl::TDataSource* GetDataSource() override { return FMasterDataSource; }
  bool GetCanModify() override { return !ReadOnly; }
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(uint8_t* Buffer, bool Append) override;

 private:
  struct TRow {
    int32_t Id;                  // the bookmark: stable while rows come and go
    std::vector<uint8_t> Data;   // each column at its offset, then a null flag per column
    std::vector<std::string> Blobs;  // per column; used by blob columns
  };
  class TBlobStream;
  void WriteRow(TRow& Row, const uint8_t* Buffer);
  int32_t BufferRowIndex(const uint8_t* Buffer);
  void Layout();
  TRow MakeRow(const std::vector<vcl::Variant>& Values);
  int32_t RowIndexOf(int32_t Id) const;
  void FillBuffer(uint8_t* Buffer, const TRow& Row);
  uint8_t* RecordBufferFor();
  int32_t ColumnSize(const TMemColumn& Column) const;

  std::vector<TMemColumn> FColumns;
  std::vector<int32_t> FOffsets;       // of each column in a row
  std::vector<TRow> FRows;
  vcl::TDataSource* FMasterDataSource = nullptr;
  uint8_t* FFilterBuffer = nullptr;    // the record read in the filter state
  int32_t FNextId = 1;
  int32_t FRowSize = 0;                // data and null flags
  int32_t FRecordSize = 0;             // the whole record buffer
  int32_t FCursor = -1;                // row index; -1 before the first, size after the last
  vcl::TDataSetState FScratchState = vcl::dsInactive;
  std::map<size_t, std::string> FPendingBlobs;  // written while editing, by column
  bool FCursorGone = false;            // the cursor's row was deleted
  bool FOpen = false;
};

}  // namespace dbtest

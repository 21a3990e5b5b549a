// Test doubles for the abstract statement frame: a session without a
// server, and a statement whose result rows live in memory and which
// records every virtual operation the frame calls. The frame's tests cannot
// use the concrete SQL Anywhere classes, a layer above it, so these stand in
// for them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/VdbBase.h"
#include "rtl/Variants.h"

namespace vdbtest {

using TLog = std::vector<std::string>;

// A session that connects to nothing and binds the test library, so that
// statements can load "their" library through it.
class TMemorySession : public vdb::TVantorSession {
 public:
  // Points the session at the test library so that a statement's library load, which goes through
  // its session, finds a library without any server client.
  explicit TMemorySession(vcl::TComponent* AOwner = nullptr) : vdb::TVantorSession(AOwner) {
    SetLibraryFile(VDB_CORE_TESTLIB);
  }
  // Shutdown runs here, while this object is still a TMemorySession, so the frame's shutdown
  // reaches this class's overrides; from the base destructor, virtual calls would reach only the
  // base versions.
  ~TMemorySession() override { Shutdown(); }
  std::string ClassName() const override { return "TMemorySession"; }

  // Only InternalLoadLibraryProcs raises this and nothing resets it, so a test can count how often
  // the frame asked for the library's procedures.
  int32_t LoadCount = 0;  // InternalLoadLibraryProcs calls

  // The frame's library handling, which the tests drive directly.
  using vdb::TVantorSession::InternalFreeLibrary;

  void InternalLoadLibraryProcs() override { ++LoadCount; }
  // Hands back the address of a member as the connection handle: never null, and valid for as long
  // as the session lives.
  void InternalOpenDatabase(void*& AHandle) override { AHandle = &FConnection; }
  void InternalCloseDatabase() override {}
  void InternalSetHandle(void*) override {}
  // Ignores its argument, clears any earlier error and always reports success.
  bool Check(bool) override {
    FLastError.clear();
    FLastErrorCode = 0;
    return true;
  }
  // Moves the pushed error into the last error and answers true only when the pushed code is 0;
  // with a pushed code of -131 it answers false and the frame sees that error.
  bool CheckPopError(bool) override {
    FLastError = FPushedError;
    FLastErrorCode = FPushedErrorCode;
    return FLastErrorCode == 0;
  }
  void InternalCommit(bool) override {}
  void InternalRollback() override {}
  std::string GetLibraryVersion() override { return "memory"; }
  // Always answers false.
  bool Stop() override { return false; }

 private:
  int FConnection = 0;
};

// Every abstract operation with a do-nothing answer, for statements that
// only take part in the session's register.
class TStubSQL : public vdb::TVantorSQL {
 public:
  using vdb::TVantorSQL::TVantorSQL;
  void InternalLoadLibraryProcs() override {}
  void InternalInitFieldDef(vdb::TVantorFieldDefs*, int32_t, int32_t, void*) override {}
  // The && stops after a failed open prepare, so the execute prepare runs only when the open
  // prepare succeeded; the qualified call goes straight to the base version.
  bool InternalPrepare(const std::string& SQL) override {
    return InternalPrepareOpen(SQL) && vdb::TVantorSQL::InternalPrepareExecute(SQL);
  }
  bool InternalDescribePrepare() override { return true; }
  // Marks the open variables bound so that the frame goes on to open the cursor.
  bool InternalBindOpenVariables(vcl::TStrings*) override {
    FOpenVars->SetBound(true);
    return true;
  }
  bool InternalIsUniDirectional() override { return false; }
  bool InternalDescribeOpen(bool) override { return true; }
  bool InternalBindExecVariables(vcl::TStrings*) override {
    FExecVars->SetBound(true);
    return true;
  }
  bool InternalExecute(vcl::TStrings*) override { return true; }
  int32_t InternalGetVariableLength(vdb::TVantorFieldTypes) override { return 0; }
  int32_t InternalGetVariableExtType(vdb::TVantorFieldTypes) override { return 0; }
  bool InternalBindVariables(int32_t, vdb::TVantorVariableDefs*, vcl::TStrings*, void*&) override { return true; }
  bool InternalBindOutVariables(int32_t, vdb::TVantorVariableDefs*, vcl::TStrings*, void*&) override {
    return true;
  }
  // Every fetch and move fails, so this statement never yields a row.
  bool InternalFetchFirst() override { return false; }
  bool InternalFetchNext() override { return false; }
  bool InternalMoveToFirst() override { return false; }
  bool InternalMoveToLast() override { return false; }
  bool InternalMoveTo(int32_t) override { return false; }
  vdb::TVantorBlobStream* InternalCreateBlobStream(const std::string&) override { return nullptr; }
  vcl::Variant GetFieldData(const uint8_t*, int32_t, int32_t, vdb::TVantorFieldTypes,
                            vdb::TVantorBlobStream*) override {
    return vcl::Null();
  }
  void PutFieldData(uint8_t*, int32_t, int32_t, vdb::TVantorFieldTypes, const vcl::Variant&,
                    vdb::TVantorBlobStream*) override {}
  bool First() override { return false; }
  bool Last() override { return false; }
  bool Next() override { return false; }
  bool Curr() override { return false; }
  bool Prev() override { return false; }
  bool Modify() override { return false; }
  bool Append() override { return false; }
  bool Delete() override { return false; }
  // Every field reads as NULL.
  bool GetNullIndicator(const uint8_t*, int32_t) override { return true; }
  void PutNullIndicator(uint8_t*, int32_t, bool) override {}
  bool GetBlobTruncIndicator(const uint8_t*, int32_t) override { return false; }
};

// A blob stream whose "server value" is the current row's, served until
// the caller writes, as a concrete stream loads its value lazily.
class TMemoryBlobStream : public vdb::TVantorBlobStream {
 public:
  using vdb::TVantorBlobStream::TVantorBlobStream;
  std::string ServerValue;  // the fetched value

  // Before any write, it reads the fetched ServerValue; once the stream is modified, it reads its
  // own buffer. For example, with ServerValue "hello", position 3 and Count 10, it copies 2 bytes
  // and leaves the position at 5, and the next Read answers 0.
  int64_t Read(void* Data, int64_t Count) override {
    const uint8_t* Source = Modified() ? Buffer() : reinterpret_cast<const uint8_t*>(ServerValue.data());
    const int64_t Size = GetBlobSize();
    if (FPosition < 0 || FPosition >= Size || Count <= 0) return 0;
    const int64_t N = std::min(Count, Size - FPosition);
    std::memcpy(Data, Source + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return N;
  }
  // Chooses the same source as Read, so the size and the bytes that are read always come from one
  // value.
  int32_t GetBlobSize() override {
    return Modified() ? vdb::TVantorBlobStream::GetBlobSize() : static_cast<int32_t>(ServerValue.size());
  }
};

// One result column of the memory statement.
struct TColumnSpec {
  std::string Name;
  vdb::TVantorFieldTypes FieldType;
  int32_t Size;  // bytes in the row; 0 takes the type's natural width
  // A plain column, unless the test marks it as part of a key.
  vdb::TVantorKeyIndicator KeyIndicator = vdb::kiRegularField;
};

// An output variable the executed statement describes and fills.
struct TOutSpec {
  std::string Name;
  vdb::TVantorFieldTypes FieldType;
  // Written into the output buffer by Execute; a Null value leaves its bytes untouched.
  vcl::Variant Value;
};

// A statement over rows in memory. Values in the row: strings zero-
// terminated, integers 4 bytes, 64-bit integers and floats 8 bytes,
// Booleans 1 byte, binaries a 16-bit length and the bytes; blob columns
// keep their value in their stream. Indicators: 16 bits, -1 is NULL.
class TMemorySQL : public vdb::TVantorSQL {
 public:
  // The frame's helper that the tests check by itself.
  using vdb::TVantorSQL::InternalGetVariableTypeAndLength;
  // External, when given, receives the log, so that a test can read it
  // after the statement is gone.
  explicit TMemorySQL(vcl::TComponent* AOwner = nullptr, TLog* External = nullptr)
      : vdb::TVantorSQL(AOwner), Log(External != nullptr ? *External : FOwnLog) {}
  ~TMemorySQL() override { Shutdown(); }
  std::string ClassName() const override { return "TMemorySQL"; }

  // --- What the "server" holds
  std::vector<TColumnSpec> Columns = {{"ID", vdb::vtInteger, 0}, {"NAME", vdb::vtString, 11}};
  // LoadRow reads Rows[K][I] for each field def I, and the defs are built from Columns, so each
  // row needs at least Columns.size() entries, in column order.
  std::vector<std::vector<vcl::Variant>> Rows;  // Null for NULL
  // Execute matches OutColumns[I] to the I-th output variable, which BindExec builds from this
  // list, so the list must not change between a bind and an execute.
  std::vector<TOutSpec> OutColumns;             // output variables of executions
  // Handed to SetRowsProcessed by each Execute.
  int32_t Affected = 0;                         // RowsProcessed of executions

  // --- Failure knobs
  bool FailPrepare = false;   // the cursor prepare describes, allocates, then answers false
  bool ThrowPrepare = false;  // ... or raises
  bool FailBind = false;      // binding the cursor variables answers false
  bool FailOpen = false;      // opening answers false
  // Checked only by the overriding InternalPrepareExecute. InternalPrepare calls the base version
  // directly, so this flag has no effect on that path.
  bool FailPrepareExecute = false;
  // Returned as is by InternalIsUniDirectional.
  bool UniDirectional = false;

  // --- What the frame did
 private:
  // Used when no external log is given; it is declared before Log, so it is built before Log
  // refers to it.
  TLog FOwnLog;

 public:
  // Either the caller's external log or FOwnLog; each logged virtual operation appends one entry.
  TLog& Log;  // virtual operations in call order
  bool BindNamesGiven = false;     // the last execute bind received a Names list
  bool ExecuteNamesGiven = false;  // the last execute received a Names list
  bool BlockClearedOnMove = false; // the fetch block read as zero data and NULL indicators at the last move

  // Counts exact matches only; "Prepare(x)" does not count as "Prepare(y)".
  int32_t Count(const std::string& Entry) const {
    return static_cast<int32_t>(std::count(Log.begin(), Log.end(), Entry));
  }
  // rfind at position 0 is a starts-with test; the prefix "Prepare(" counts "Prepare(select 1)"
  // but not "PrepareOpen(select 1)".
  int32_t CountPrefix(const std::string& Prefix) const {
    return static_cast<int32_t>(
        std::count_if(Log.begin(), Log.end(), [&](const std::string& E) { return E.rfind(Prefix, 0) == 0; }));
  }

  // Raw access for tests that alter row bytes directly.
  uint8_t* OldRow() const { return OldRowBuffer(); }
  uint8_t* OldIndicators() const { return OldIndicatorBuffer(); }
  vdb::TVantorBlobStream* CreateStream(const std::string& Name) { return InternalCreateBlobStream(Name); }
  // Fills the fetch block with data bytes and not-NULL indicators.
  void ScribbleBlock() {
    // Spans AllocCount rows of RecordSize bytes, with indicators set to 0, which PutNullIndicator
    // uses for not NULL. A block cleared afterwards must read back as all zeros with -1 indicators
    // for NoteBlock to accept it.
    std::memset(FetchBuffer(), 0xAB, static_cast<size_t>(AllocCount()) * static_cast<size_t>(RecordSize()));
    std::memset(FetchIndicatorBuffer(), 0, static_cast<size_t>(AllocCount()) * static_cast<size_t>(IndicatorSize()));
  }

  // Widths in row bytes: integers 4, Booleans 1, strings 8193, binaries, memos and blobs 32767,
  // unknown 0, and every other type 8. These are also the lengths of host variables and output
  // variables.
  static int32_t NaturalSize(vdb::TVantorFieldTypes Type) {
    switch (Type) {
      case vdb::vtInteger: return 4;
      case vdb::vtBoolean: return 1;
      case vdb::vtString: return 8193;
      case vdb::vtBinary:
      case vdb::vtMemo:
      case vdb::vtBlob: return 32767;
      case vdb::vtUnknown: return 0;
      default: return 8;
    }
  }

  // --- The concrete operations
  void InternalLoadLibraryProcs() override { Log.push_back("LoadLibraryProcs"); }
  // An explicit Size wins; otherwise memo and blob columns get 4, since their value lives in a
  // stream, and other columns get their natural width. The default columns give ID 4 bytes and
  // NAME 11 bytes, which hold 10 characters plus the terminator.
  void InternalInitFieldDef(vdb::TVantorFieldDefs* Defs, int32_t Index, int32_t, void*) override {
    const TColumnSpec& C = Columns[static_cast<size_t>(Index)];
    const int32_t Size = C.Size > 0 ? C.Size
                         : (C.FieldType == vdb::vtMemo || C.FieldType == vdb::vtBlob) ? 4
                                                                                        : NaturalSize(C.FieldType);
    // The external type 100 + FieldType matches what InternalGetVariableExtType answers.
    InternalAddFieldDef(Defs, C.Name, C.FieldType, 100 + C.FieldType, Size, Size, 0, 0, true, C.KeyIndicator);
  }
  // Logs "Prepare", then the entries of the open prepare; the qualified execute prepare adds no
  // "PrepareExecute" entry.
  bool InternalPrepare(const std::string& SQL) override {
    Log.push_back("Prepare(" + SQL + ")");
    return InternalPrepareOpen(SQL) && vdb::TVantorSQL::InternalPrepareExecute(SQL);
  }
  bool InternalPrepareOpen(const std::string& SQL) override {
    // The library is required before logging, so anything its loading records comes before this
    // entry.
    InternalNeedLibrary();
    Log.push_back("PrepareOpen(" + SQL + ")");
    // Both are cleared first, so preparing again does not add duplicate field defs or streams.
    FieldDefs()->Clear();
    BlobManager()->Clear();
    for (size_t I = 0; I < Columns.size(); ++I) InternalInitFieldDef(FieldDefs(), static_cast<int32_t>(I), 0, nullptr);
    FRecordSize = FieldDefs()->Size();
    // Two bytes per field, which is the stride of Get/PutNullIndicator; the two default columns
    // give 4.
    FIndicatorSize = 2 * FieldDefs()->Count();
    FFetchCount = MaxFetchCount();
    InternalAllocOpenBuffer();
    for (int32_t I = 0; I < FieldDefs()->Count(); ++I) {
      const vdb::TVantorFieldDef* Def = FieldDefs()->Items(I);
      // Creates one stream per memo or blob column; LoadRow later finds each by the column's name.
      if (Def->FieldType == vdb::vtMemo || Def->FieldType == vdb::vtBlob) InternalCreateBlobStream(Def->Name);
    }
    // Both failure knobs act only after the buffers and streams exist, so the frame's cleanup
    // after a failed prepare has everything to release.
    if (ThrowPrepare) throw vdb::EVantorException("Syntax error near 'x'", -131);
    if (FailPrepare) return false;
    return vdb::TVantorSQL::InternalPrepareOpen(SQL);
  }
  bool InternalDescribePrepare() override { return true; }
  bool InternalBindOpenVariables(vcl::TStrings* Names) override {
    // Records whether a Names list was passed; the bound state and the answer both follow
    // FailBind.
    Log.push_back(std::string("BindOpen(") + (Names != nullptr ? "names" : "none") + ")");
    OpenVars()->SetBound(!FailBind);
    return OpenVars()->Bound();
  }
  bool InternalIsUniDirectional() override { return UniDirectional; }
  bool InternalOpen(bool AReadOnly) override {
    Log.push_back(AReadOnly ? "Open(read)" : "Open(write)");
    // Fails before any state changes, so FCurrent and FRecordCount keep their earlier values.
    if (FailOpen) return false;
    // Places the cursor before the first row, so the first FetchNext loads row 0.
    FCurrent = -1;
    const bool Result = vdb::TVantorSQL::InternalOpen(AReadOnly);
    // Set after the base call, so it holds Rows.size() when Open returns.
    FRecordCount = static_cast<int32_t>(Rows.size());
    return Result;
  }
  bool InternalDescribeOpen(bool) override { return true; }
  void InternalClose() override {
    // Logs only an active close, so closing an already closed statement adds no "Close" entry.
    if (Active()) Log.push_back("Close");
    vdb::TVantorSQL::InternalClose();
  }
  void InternalUnprepareOpen() override {
    Log.push_back("UnprepareOpen");
    vdb::TVantorSQL::InternalUnprepareOpen();
  }
  bool InternalPrepareExecute(const std::string& SQL) override {
    InternalNeedLibrary();
    Log.push_back("PrepareExecute(" + SQL + ")");
    // Fails after logging, so the attempt still shows in the log.
    if (FailPrepareExecute) return false;
    return vdb::TVantorSQL::InternalPrepareExecute(SQL);
  }
  bool InternalBindExecVariables(vcl::TStrings* Names) override {
    Log.push_back("BindExec");
    BindNamesGiven = Names != nullptr;
    // Adds one name, so an Execute given the same initially empty list finds exactly one entry and
    // sets ExecuteNamesGiven.
    if (Names != nullptr) Names->Add("blobparam1");
    // Rebuilds the output variables from OutColumns on every bind, with natural widths and
    // external type 0, and sizes their buffer to their total size.
    OutVars()->Clear();
    for (const TOutSpec& Out : OutColumns)
      InternalAddFieldDef(OutVars(), Out.Name, Out.FieldType, 0, NaturalSize(Out.FieldType), 0, 0, 0, true,
                          vdb::kiRegularField);
    OutVars()->SetBufSize(OutVars()->Size());
    ExecVars()->SetBound(true);
    OutVars()->SetBound(true);
    return true;
  }
  bool InternalExecute(vcl::TStrings* Names) override {
    Log.push_back("Execute");
    ExecuteNamesGiven = Names != nullptr && Names->Count() == 1;
    // Writes each output value into the output buffer at its variable's offset. Null values are
    // skipped by PutFieldData, so those bytes keep their earlier contents.
    for (int32_t I = 0; I < OutVars()->Count(); ++I) {
      const vdb::TVantorFieldDef* Def = OutVars()->Items(I);
      PutFieldData(OutVars()->Buffer(), Def->Offset, Def->Size, Def->FieldType,
                   OutColumns[static_cast<size_t>(I)].Value, nullptr);
    }
    SetRowsProcessed(Affected);
    return true;
  }
  void InternalUnprepareExecute() override {
    Log.push_back("UnprepareExecute");
    vdb::TVantorSQL::InternalUnprepareExecute();
  }
  int32_t InternalGetVariableLength(vdb::TVantorFieldTypes FieldType) override { return NaturalSize(FieldType); }
  int32_t InternalGetVariableExtType(vdb::TVantorFieldTypes FieldType) override { return 100 + FieldType; }
  bool InternalBindVariables(int32_t, vdb::TVantorVariableDefs*, vcl::TStrings*, void*&) override { return true; }
  bool InternalBindOutVariables(int32_t, vdb::TVantorVariableDefs*, vcl::TStrings*, void*&) override {
    return true;
  }
  bool InternalFetchFirst() override {
    Log.push_back("FetchFirst");
    // Both fetches go through LoadRow; FetchNext steps from FCurrent, so after MoveToFirst it
    // loads row 0.
    return LoadRow(0);
  }
  bool InternalFetchNext() override {
    Log.push_back("FetchNext");
    return LoadRow(FCurrent + 1);
  }
  bool InternalMoveToFirst() override {
    Log.push_back("MoveToFirst");
    // Samples the fetch block before repositioning, so a test can tell whether the frame cleared
    // the block before the move.
    NoteBlock();
    FCurrent = -1;
    return true;
  }
  bool InternalMoveToLast() override {
    Log.push_back("MoveToLast");
    NoteBlock();
    // Puts the cursor past the end, so a following FetchNext fails and sets EOF.
    FCurrent = static_cast<int32_t>(Rows.size());
    return true;
  }
  bool InternalMoveTo(int32_t Row) override {
    Log.push_back("MoveTo(" + std::to_string(Row) + ")");
    NoteBlock();
    return LoadRow(Row);
  }
  vdb::TVantorBlobStream* InternalCreateBlobStream(const std::string& Name) override {
    // Each call makes a new stream owned by the blob manager.
    return new TMemoryBlobStream(BlobManager(), Name);
  }

  vcl::Variant GetFieldData(const uint8_t* Buffer, int32_t Offset, int32_t Size, vdb::TVantorFieldTypes FieldType,
                            vdb::TVantorBlobStream* Blob) override {
    const uint8_t* P = Buffer + Offset;
    switch (FieldType) {
      case vdb::vtString:
        // strnlen stops at Size, so a string with no terminator ends at the field's width.
        return std::string(reinterpret_cast<const char*>(P), strnlen(reinterpret_cast<const char*>(P), Size));
      case vdb::vtInteger: {
        int32_t V;
        std::memcpy(&V, P, 4);
        return V;
      }
      case vdb::vtInt64: {
        long long V;
        std::memcpy(&V, P, 8);
        return V;
      }
      case vdb::vtFloat:
      case vdb::vtCurrency:
      case vdb::vtDate:
      case vdb::vtTime:
      case vdb::vtDateTime: {
        double V;
        std::memcpy(&V, P, 8);
        return V;
      }
      case vdb::vtBoolean:
        return *P != 0;
      case vdb::vtBinary: {
        uint16_t N;
        std::memcpy(&N, P, 2);
        // The stored length is capped at Size - 2; with Size 10 and a stored length of 50, 8 bytes
        // come back.
        return vcl::VarArrayFromBytes(P + 2, std::min<size_t>(N, static_cast<size_t>(Size - 2)));
      }
      case vdb::vtMemo:
      case vdb::vtBlob: {
        // Without a stream, a memo is read as a terminated string and a blob as all Size bytes.
        if (Blob == nullptr) {  // a host variable: the bytes are in the buffer
          const char* Text = reinterpret_cast<const char*>(P);
          if (FieldType == vdb::vtMemo) return std::string(Text, strnlen(Text, Size));
          return vcl::VarArrayFromBytes(P, static_cast<size_t>(Size));
        }
        // Reads the whole stream from position 0 and leaves the position at its end.
        std::string Content(static_cast<size_t>(Blob->GetBlobSize()), '\0');
        Blob->SetPosition(0);
        Blob->Read(Content.data(), static_cast<int64_t>(Content.size()));
        if (FieldType == vdb::vtMemo) return Content;
        return vcl::VarArrayFromBytes(Content.data(), Content.size());
      }
      default:
        // vtUnknown and any type not listed above read as Null.
        return vcl::Null();
    }
  }

  void PutFieldData(uint8_t* Buffer, int32_t Offset, int32_t Size, vdb::TVantorFieldTypes FieldType,
                    const vcl::Variant& Value, vdb::TVantorBlobStream* Blob) override {
    // Null and zero-width fields write nothing; LoadRow zeroes the row first, so those bytes read
    // as 0.
    if (vcl::VarIsNull(Value) || Size <= 0) return;
    uint8_t* P = Buffer + Offset;
    switch (FieldType) {
      case vdb::vtString: {
        const std::string S = SetVarToStr(Value);
        // Truncates to Size - 1 bytes and always terminates: with Size 11, "Hello, world!" becomes
        // "Hello, wor".
        const size_t N = std::min(S.size(), static_cast<size_t>(Size - 1));
        std::memcpy(P, S.data(), N);
        P[N] = 0;
        break;
      }
      case vdb::vtInteger: {
        const int32_t V = SetVarToInt(Value);
        std::memcpy(P, &V, 4);
        break;
      }
      case vdb::vtInt64: {
        const int64_t V = SetVarToInt64(Value);
        std::memcpy(P, &V, 8);
        break;
      }
      case vdb::vtBoolean:
        *P = SetVarToBoolean(Value) ? 1 : 0;
        break;
      case vdb::vtBinary: {
        // Any value that is not a byte array writes nothing, not even the length prefix.
        if (vcl::VarType(Value) != (vcl::varArray | vcl::varByte)) break;
        auto Bytes = vcl::VarArrayBytes(Value);
        const uint16_t N = static_cast<uint16_t>(std::min<size_t>(Bytes.size(), static_cast<size_t>(Size - 2)));
        std::memcpy(P, &N, 2);
        std::memcpy(P + 2, Bytes.data(), N);
        break;
      }
      case vdb::vtMemo:
      case vdb::vtBlob: {
        std::string Bytes;
        if (vcl::VarType(Value) == (vcl::varArray | vcl::varByte)) {
          auto Span = vcl::VarArrayBytes(Value);
          Bytes.assign(reinterpret_cast<const char*>(Span.data()), Span.size());
        } else {
          Bytes = SetVarToStr(Value);
        }
        if (Blob != nullptr) {
          Blob->Clear();
          Blob->Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        } else {
          // A host variable gets at most Size bytes and no terminator.
          std::memcpy(P, Bytes.data(), std::min(Bytes.size(), static_cast<size_t>(Size)));
        }
        break;
      }
      case vdb::vtUnknown:
        break;
      default: {
        // All other types, such as floats, currency and date/time values, are stored as 8-byte
        // doubles.
        const double V = SetVarToFloat(Value);
        std::memcpy(P, &V, 8);
        break;
      }
    }
  }

  bool First() override { return LoadRow(0); }
  // With no rows this asks for row -1, which sets BOF and answers false.
  bool Last() override { return LoadRow(static_cast<int32_t>(Rows.size()) - 1); }
  bool Next() override { return LoadRow(FCurrent + 1); }
  bool Curr() override { return LoadRow(FCurrent); }
  bool Prev() override { return LoadRow(FCurrent - 1); }
  // Answers success without changing Rows.
  bool Modify() override { return true; }
  bool Append() override { return true; }
  bool Delete() override { return true; }
  bool GetNullIndicator(const uint8_t* Buffer, int32_t FieldNo) override {
    int16_t V;
    // The indicator of field FieldNo is the 16-bit value at 2 * FieldNo; -1 means NULL.
    std::memcpy(&V, Buffer + 2 * FieldNo, 2);
    return V == -1;
  }
  void PutNullIndicator(uint8_t* Buffer, int32_t FieldNo, bool IsNull) override {
    const int16_t V = IsNull ? -1 : 0;
    std::memcpy(Buffer + 2 * FieldNo, &V, 2);
  }
  // Every blob reads as truncated.
  bool GetBlobTruncIndicator(const uint8_t*, int32_t) override { return true; }

 private:
  // Makes row K current in the row buffers and the old-row buffers.
  bool LoadRow(int32_t K) {
    // Sets BOF or EOF and clamps FCurrent to the range -1 to Rows.size(), so Next or Prev steps
    // back in. With 3 rows, K = 5 sets EOF and FCurrent to 3, and a Prev then loads row 2. The
    // opposite flag keeps its value.
    if (K < 0 || K >= static_cast<int32_t>(Rows.size())) {
      if (K < 0) FBOF = true; else FEOF = true;
      FCurrent = std::clamp(K, -1, static_cast<int32_t>(Rows.size()));
      return false;
    }
    FCurrent = K;
    FRecNo = K;
    FBOF = FEOF = false;
    // Zeroing first keeps the previous row's bytes out of NULL fields, which PutFieldData skips.
    std::memset(RowBuffer(), 0, static_cast<size_t>(RecordSize()));
    BlobManager()->ClearBlobs();
    for (int32_t I = 0; I < FieldDefs()->Count(); ++I) {
      const vdb::TVantorFieldDef* Def = FieldDefs()->Items(I);
      const vcl::Variant& V = Rows[static_cast<size_t>(K)][static_cast<size_t>(I)];
      PutNullIndicator(IndicatorBuffer(), Def->FieldNo, vcl::VarIsNull(V));
      if (Def->FieldType == vdb::vtMemo || Def->FieldType == vdb::vtBlob) {
        // The cast holds because InternalCreateBlobStream creates only TMemoryBlobStream objects.
        // A NULL value becomes an empty server value.
        auto* Blob = static_cast<TMemoryBlobStream*>(BlobManager()->BlobByName(Def->Name));
        Blob->Clear();
        Blob->ServerValue = vcl::VarIsNull(V) ? std::string() : SetVarToStr(V);
      } else {
        PutFieldData(RowBuffer(), Def->Offset, Def->Size, Def->FieldType, V, nullptr);
      }
    }
    // The old-row buffers start equal to the current row, so any later edit shows up as a
    // difference between them.
    std::memcpy(OldRowBuffer(), RowBuffer(), static_cast<size_t>(RecordSize()));
    std::memcpy(OldIndicatorBuffer(), IndicatorBuffer(), static_cast<size_t>(IndicatorSize()));
    return true;
  }

  void NoteBlock() {
    const uint8_t* Data = FetchBuffer();
    const uint8_t* Ind = FetchIndicatorBuffer();
    bool Clean = true;
    // Only the first FetchCount rows are checked; the block counts as clean only when every data
    // byte is zero and every indicator reads NULL. After ScribbleBlock with no clear in between,
    // the 0xAB bytes make it false.
    for (int64_t I = 0; I < int64_t{FetchCount()} * RecordSize(); ++I) Clean = Clean && Data[I] == 0;
    for (int32_t Row = 0; Row < FetchCount(); ++Row)
      for (int32_t F = 0; F < FieldDefs()->Count(); ++F)
        Clean = Clean && GetNullIndicator(Ind + static_cast<size_t>(Row) * IndicatorSize(), F);
    BlockClearedOnMove = Clean;
  }

  // -1 means before the first row and Rows.size() means past the last.
  int32_t FCurrent = -1;  // the current row of Rows
};

// Runs Call and answers the frame error's message; fails the test when
// nothing or something else is raised.
template <class F>
std::string FrameError(F&& Call) {
  // Only EVantorException is caught, so any other exception leaves this helper.
  try {
    Call();
  } catch (const vdb::EVantorException& E) {
    EXPECT_EQ(E.ErrorCode(), 0);
    return E.Message();
  }
  // ADD_FAILURE records a failure without stopping the test, and the empty message is returned.
  ADD_FAILURE() << "no EVantorException";
  return {};
}

}  // namespace vdbtest

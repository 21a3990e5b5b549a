// TAsaSQL: opening the cursor with its scroll flags and isolation level
// (a call's output values with it), block fetches of the first and the next rows, the current row copied out
// of the block, trimming of fixed strings, and closing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asa/VdbAsa.h"

namespace vdb {

// ---------------------------------------------------------------------------
// Open and close

bool TAsaSQL::InternalOpen(bool AReadOnly) {
  InternalNeedLibrary();
  uint32_t Flags = AReadOnly ? CUR_READONLY : CUR_UPDATE;
  switch (FCursorType) {
    case actFixedScroll: Flags |= CUR_FIXEDSCROLL; break;
    case actInsensitive: Flags |= CUR_INSENSITIVE; break;
    case actNoScroll: Flags |= CUR_NOSCROLL; break;
    case actUnique: Flags |= CUR_UNIQUE; break;
    case actDefault:
    case actDynamicScroll: break;
  }
  int32_t Isolation = 0;
  if (FTransIsolation != atUnchanged) {
    Flags |= CUR_ISOLATION;
    Isolation = static_cast<int32_t>(FTransIsolation) - 1;
  }

  // A call runs to its end at the open: its output values arrive as an
  // execution's would, in the executed half's outputs when both halves share
  // the statement.
  SQLDA* Outputs = nullptr;
  if (FResumable && FExecPrepared && FExecStmt == FCursorStmt) {
    if (!FOutVars->Bound()) {
      void* Out = FExecOutSqlda;
      FExecOutSqlda = nullptr;
      const bool Bound = InternalBindOutVariables(FExecStmt, FOutVars.get(), nullptr, Out);
      FExecOutSqlda = static_cast<SQLDA*>(Out);
      FOutVars->SetBound(Bound);
    }
    FOutVars->ClearBuffer();
    if (FOutVars->Bound()) Outputs = FExecOutSqlda;
  }

  VdbFire(FBeforeOpen, this);
  if (FCursorNameStmt != FCursorStmt) {
    std::snprintf(FCursorName, sizeof FCursorName, "%s-%d", szVantorLibraryShortName, FCursorStmt);
    FCursorNameStmt = FCursorStmt;
  }
  // The server keeps a declaration while its statement is prepared: a
  // cursor opened again with the same flags needs no second one.
  if (FResumable || FDeclaredStmt != FCursorStmt || FDeclaredFlags != Flags) {
    FDeclaredStmt = 0;
    Dbpp(FProcs.dbpp_declare, FProcs.dbpp_declare_pb, FCursorName, nullptr, kProgram, &FCursorStmt, Flags);
    // A failed declare is the error to report, not the open's "not declared"
    // that would follow it; the long parameters' variables go as after an open.
    if (SqlCode() < 0) {
      DropVariablesAfterError(FOpenBlobVariables.get());
      FOpenBlobVariables->Clear();
      Check(FWantExceptions);
      return false;
    }
    FDeclaredStmt = FCursorStmt;
    FDeclaredFlags = Flags;
  }
  Dbpp(FProcs.dbpp_open, FProcs.dbpp_open_pb, FCursorName, nullptr, kProgram, &FCursorStmt, FBindSqlda, Outputs,
       Isolation, Flags);
  FRecordCount = std::abs(SqlCount());
  if (FOpenBlobVariables->Count() > 0) {
    // The cursor has read its long parameters: their server variables go,
    // and the open's own outcome is what counts.
    CheckPushError();
    InternalDropBlobVariables(FOpenBlobVariables.get());
    FOpenBlobVariables->Clear();
    CheckPopError(FWantExceptions);
  } else {
    Check(FWantExceptions);
  }
  const int32_t Code = LastErrorCode();
  // A lost connection closes the session, and this statement with it.
  if (Code < 0 || !FCursorPrepared) {
    FDeclaredStmt = 0;
    return false;
  }

  FTrimBlanks = AsaSession()->TrimBlanks();
  bool Result = false;
  try {
    if (FResumable || FCursorType == actUnique) {
      if (Code == SQLE_PROCEDURE_COMPLETE) RaiseAsa(VDB_ERR_CURS_NOT_QUERY, 0);
      Result = InternalDescribeOpen(AReadOnly);
    } else {
      FFetchCount = FFieldDefs->AnyBlob() || !AReadOnly ? 1 : FAllocCount;
      Result = true;
    }
  } catch (...) {
    // The server cursor is open: mark it so that Close closes it.
    FStillInProc = false;
    TVantorSQL::InternalOpen(AReadOnly);
    throw;
  }
  FStillInProc = Result && FResumable;
  TVantorSQL::InternalOpen(AReadOnly);
  FFirstFetch = true;
  return Result;
}

void TAsaSQL::InternalClose() {
  if (!FActive) {
    TVantorSQL::InternalClose();
    return;
  }
  if (!BeingDestroyed()) VdbFire(FBeforeClose, this);
  if (!FLibraryProcsInvalid) {
    Dbpp(FProcs.dbpp_close, FProcs.dbpp_close_pb, FCursorName);
    // A cursor the server may still hold open is declared again, which closes it.
    if (SqlCode() < 0) FDeclaredStmt = 0;
    InternalAutoCommit();
  } else {
    FDeclaredStmt = 0;
  }
  FStillInProc = false;
  TVantorSQL::InternalClose();
  if (!BeingDestroyed()) VdbFire(FAfterClose, this);
}

// ---------------------------------------------------------------------------
// Block fetch

int32_t TAsaSQL::FetchBlock(int32_t Kind, int32_t Offset, bool Forward) {
  ClearFetchBlock();
  FBlockRows = FFetchCount;
  Dbpp(FProcs.dbpp_fetch_array, FProcs.dbpp_fetch_array_pb, FCursorName, Kind, Offset, FFetchSqlda, nullptr, 0u,
       static_cast<uint32_t>(FFetchCount));
  // SQLCOUNT first: handlers of the check's events may run statements.
  const int32_t Count = SqlCount();
  // Whatever the check does, the block holds nothing it did not bring.
  FBufferCount = 0;
  Check(FWantExceptions);
  const int32_t Code = LastErrorCode();
  FBufferCount = Code == SQLE_NOTFOUND || Code < 0 ? 0 : std::clamp(Count, 0, FFetchCount);
  if (FTrimBlanks && Code >= 0) TrimFetchBuffer();
  // The first forward block shows how many rows the server hands out at
  // once; later blocks ask for no more.
  if (Forward && FFirstFetch) {
    FFetchCount = std::max(1, std::min(FFetchCount, FBufferCount));
    FFirstFetch = false;
  }
  return Code;
}

bool TAsaSQL::InternalFetchFirst() {
  const int32_t Code = FetchBlock(FETCH_ABSOLUTE, 1, true);
  if (!FActive) return false;
  FBOF = FEOF = Code == SQLE_NOTFOUND;
  FBufferIndex = 0;
  ConvertFetchedBuffers();
  FRecNo = FBufferCount > 0 ? 0 : -1;
  return FBufferCount > 0;
}

bool TAsaSQL::InternalFetchNext() {
  if (FBufferIndex < FBufferCount - 1) {
    ++FBufferIndex;
    ++FRecNo;
  } else {
    const int32_t Code = FetchBlock(FETCH_RELATIVE, 1, true);
    if (!FActive) return false;
    if (!FEOF) ++FRecNo;
    FEOF = Code == SQLE_NOTFOUND;
    if (FBufferCount > 0) FBOF = false;
    FBufferIndex = 0;
  }
  ConvertFetchedBuffers();
  return FBufferCount > 0;
}

bool TAsaSQL::Next() {
  NeedOpenCursor();
  return InternalFetchNext();
}

void TAsaSQL::ConvertFetchedBuffers() {
  if (FAllocCount > 0) {
    const size_t Row = static_cast<size_t>(std::clamp(FBufferIndex, 0, FAllocCount - 1));
    const size_t RecordSize = static_cast<size_t>(std::max(FRecordSize, 0));
    const size_t IndicatorSize = static_cast<size_t>(std::max(FIndicatorSize, 0));
    if (RecordSize > 0) {
      std::memcpy(FRowBuffer.get(), FFetchBuffer.get() + Row * RecordSize, RecordSize);
      std::memcpy(FOldRowBuffer.get(), FRowBuffer.get(), RecordSize);
    }
    if (IndicatorSize > 0) {
      std::memcpy(FIndicatorBuffer.get(), FFetchIndicatorBuffer.get() + Row * IndicatorSize, IndicatorSize);
      std::memcpy(FOldIndicatorBuffer.get(), FIndicatorBuffer.get(), IndicatorSize);
    }
  }
  FBlobManager->ClearBlobs();
}

void TAsaSQL::TrimFetchBuffer() {
  const int32_t Rows = std::min(FBufferCount, FAllocCount);
  for (int32_t I = 0; I < FFieldDefs->Count(); ++I) {
    const TVantorFieldDef* Def = FFieldDefs->Items(I);
    if (Def->FieldType != vtString) continue;
    for (int32_t R = 0; R < Rows; ++R)
      VdbTrimTrailBlanks(reinterpret_cast<char*>(FFetchBuffer.get() + static_cast<size_t>(R) * FRecordSize +
                                                 Def->Offset));
  }
}

}  // namespace vdb

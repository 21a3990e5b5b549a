// TAsaSQL: construction, binding of the statement's entry points, prepare
// and unprepare of both halves with their statement numbers from the
// session's pool.
#include <cstdio>
#include <cstring>

#include "asa/VdbAsa.SqldaHolder.h"
#include "asa/VdbAsa.h"
#include "rtl/Windows.h"

namespace vdb {

namespace {

template <class Proc>
void Bind(vcl::HMODULE Module, Proc& P, const char* Name) {
  // A name the module lacks leaves the stub from VdbDummyEntry in place of a null pointer.
  VdbAssignProcAddress(P, vcl::GetProcAddress(Module, Name), VdbDummyEntry<Proc>());
}

}  // namespace

TAsaSQL::TAsaSQL(vcl::TComponent* AOwner)
    : TVantorSQL(AOwner), FOpenBlobVariables(std::make_unique<vcl::TStringList>()) {
  VdbAsaRegisterClasses();
}

TAsaSQL::~TAsaSQL() {
  // Close and unprepare while this class's overrides still run; nothing
  // may escape a destructor.
  try {
    // Runs this class's close and unprepare while the object is still a TAsaSQL; errors from it
    // are swallowed.
    Shutdown();
  } catch (...) {
  }
  // Descriptors left behind by a failure above.
  if (!FLibraryProcsInvalid) {
    // FreeSqlda skips null descriptors, so only those left after a failed Shutdown are freed. The
    // fetch descriptor is the one without indicators.
    FreeSqlda(FFetchSqlda, false);
    FreeSqlda(FBindSqlda, true);
    FreeSqlda(FExecInSqlda, true);
    FreeSqlda(FExecOutSqlda, true);
  }
}

void TAsaSQL::RaiseAsa(const std::string& Message, int32_t Code) { RaiseLastError<EAsaException>(Message, Code); }

void TAsaSQL::SetCursorType(TAsaCursorType Value) {
  if (Value != FCursorType) FCursorType = Value;
}

void TAsaSQL::SetTransIsolation(TAsaTransIsolation Value) {
  if (Value != FTransIsolation) FTransIsolation = Value;
}

// Only the no-scroll cursor type counts as uni-directional.
bool TAsaSQL::InternalIsUniDirectional() { return FCursorType == actNoScroll; }

// ---------------------------------------------------------------------------
// Entry points

void TAsaSQL::InternalLoadLibraryProcs() {
  auto* S = dynamic_cast<TAsaSession*>(FSession);
  // Copies the session's program block pointer, library version and module handle as they are at
  // this moment.
  if (S == nullptr) RaiseAsa("The session of a TAsaSQL must be a TAsaSession");
  FProgramBlock = S->ProgramBlock();
  FLibraryVersion = S->LibraryVersion();
  const vcl::HMODULE M = S->LibraryHandle();
  TAsaSQLProcs& P = FProcs;
  Bind(M, P.alloc_sqlda, "alloc_sqlda");
  Bind(M, P.alloc_sqlda_noind, "alloc_sqlda_noind");
  Bind(M, P.fill_sqlda, "fill_sqlda");
  Bind(M, P.free_sqlda, "free_sqlda");
  Bind(M, P.free_sqlda_noind, "free_sqlda_noind");
  Bind(M, P.free_filled_sqlda, "free_filled_sqlda");
  Bind(M, P.dbpp_prepare, "dbpp_prepare");
  Bind(M, P.dbpp_dropstmt, "dbpp_dropstmt");
  Bind(M, P.dbpp_describe, "dbpp_describe");
  Bind(M, P.dbpp_describe_cursor, "dbpp_describe_cursor");
  Bind(M, P.dbpp_describe_names, "dbpp_describe_names");
  Bind(M, P.dbpp_declare, "dbpp_declare");
  Bind(M, P.dbpp_open, "dbpp_open");
  Bind(M, P.dbpp_fetch, "dbpp_fetch");
  Bind(M, P.dbpp_fetch_array, "dbpp_fetch_array");
  Bind(M, P.dbpp_get_data, "dbpp_get_data");
  Bind(M, P.dbpp_put_into, "dbpp_put_into");
  Bind(M, P.dbpp_update, "dbpp_update");
  Bind(M, P.dbpp_delete, "dbpp_delete");
  Bind(M, P.dbpp_resume, "dbpp_resume");
  Bind(M, P.dbpp_close, "dbpp_close");
  Bind(M, P.dbpp_explain, "dbpp_explain");
  Bind(M, P.dbpp_execute_into, "dbpp_execute_into");
  Bind(M, P.dbpp_execute_imm, "dbpp_execute_imm");
  Bind(M, P.dbpp_commit, "dbpp_commit");
  Bind(M, P.dbpp_rollback, "dbpp_rollback");
  // The _pb fields bind the same exported names again, typed for the call form that takes a
  // program block.
  Bind(M, P.dbpp_prepare_pb, "dbpp_prepare");
  Bind(M, P.dbpp_dropstmt_pb, "dbpp_dropstmt");
  Bind(M, P.dbpp_describe_pb, "dbpp_describe");
  Bind(M, P.dbpp_describe_cursor_pb, "dbpp_describe_cursor");
  Bind(M, P.dbpp_describe_names_pb, "dbpp_describe_names");
  Bind(M, P.dbpp_declare_pb, "dbpp_declare");
  Bind(M, P.dbpp_open_pb, "dbpp_open");
  Bind(M, P.dbpp_fetch_pb, "dbpp_fetch");
  Bind(M, P.dbpp_fetch_array_pb, "dbpp_fetch_array");
  Bind(M, P.dbpp_get_data_pb, "dbpp_get_data");
  Bind(M, P.dbpp_put_into_pb, "dbpp_put_into");
  Bind(M, P.dbpp_update_pb, "dbpp_update");
  Bind(M, P.dbpp_delete_pb, "dbpp_delete");
  Bind(M, P.dbpp_resume_pb, "dbpp_resume");
  Bind(M, P.dbpp_close_pb, "dbpp_close");
  Bind(M, P.dbpp_explain_pb, "dbpp_explain");
  Bind(M, P.dbpp_execute_into_pb, "dbpp_execute_into");
  Bind(M, P.dbpp_execute_imm_pb, "dbpp_execute_imm");
  Bind(M, P.dbpp_commit_pb, "dbpp_commit");
  Bind(M, P.dbpp_rollback_pb, "dbpp_rollback");
}

void TAsaSQL::FreeSqlda(SQLDA*& Sqlda, bool WithIndicators) {
  if (Sqlda == nullptr) return;
  // Names kept for this SQLDA are dropped even when the library is gone.
  ForgetVariableNames(Sqlda);
  SQLDA* Da = Sqlda;
  // The caller's pointer is cleared first, so a second call on it does nothing. WithIndicators
  // must match how the SQLDA was allocated.
  Sqlda = nullptr;
  // The library that allocated it is gone: its memory went with it.
  if (FLibraryProcsInvalid) return;
  if (WithIndicators)
    FProcs.free_sqlda(Da);
  else
    FProcs.free_sqlda_noind(Da);
}

const char* TAsaSQL::KeepVariableName(const SQLDA* Sqlda, std::string Name) {
  // Each name lives in its own heap string, so the returned pointer stays valid while the vector
  // grows, until ForgetVariableNames for that SQLDA.
  FVariableNames.emplace_back(Sqlda, std::make_unique<std::string>(std::move(Name)));
  return FVariableNames.back().second->c_str();
}

void TAsaSQL::ForgetVariableNames(const SQLDA* Sqlda) {
  if (FVariableNames.empty()) return;
  std::erase_if(FVariableNames, [Sqlda](const auto& Entry) { return Entry.first == Sqlda; });
}

// ---------------------------------------------------------------------------
// Prepare

bool TAsaSQL::InternalPrepare(const std::string& SQL) {
  if (!InternalPrepareOpen(SQL)) return false;
  // One server statement serves both halves.
  FExecStmt = FCursorStmt;
  // The base method is called, not this class's, so no second server statement is prepared.
  return TVantorSQL::InternalPrepareExecute(SQL);
}

bool TAsaSQL::InternalPrepareOpen(const std::string& SQL) {
  InternalNeedLibrary();
  FResumable = false;
  FNoResultSet = false;
  FDeclaredStmt = 0;
  TAsaStatementPool* Pool = AsaSession()->StatementPool();
  // The number is claimed with Use only after the prepare succeeds, so a failed prepare claims
  // nothing.
  FCursorStmt = static_cast<int16_t>(Pool->Next());
  Dbpp(FProcs.dbpp_prepare, FProcs.dbpp_prepare_pb, nullptr, kProgram, &FCursorStmt, SQL.c_str(), nullptr, 1u);
  if (!Check(FWantExceptions)) {
    FCursorStmt = 0;
    return false;
  }
  Pool->Use(FCursorStmt);

  bool Result = false;
  try {
    // A zero-entry probe: after the describe its sqld is read as the column count.
    TAsaSqldaHolder Probe(*this, sdNoIndicators, 0);
    Dbpp(FProcs.dbpp_describe, FProcs.dbpp_describe_pb, nullptr, kProgram, &FCursorStmt, Probe.get(), 9u);
    if (Check(FWantExceptions)) {
      // A resumable statement has no SqlCount and needs a library above version 4.
      FResumable = SqlCount() == 0 && FLibraryVersion > 4;
      FNoResultSet = SqlCount() == 0 && SQLNORESULT(*AsaSession()->Sqlca()) == 1;
      if (FResumable) {
        // Procedure results are described at each open.
        Pool->Clear();
        Result = true;
      } else {
        // A statement without columns needs no further describe.
        Result = Probe->sqld == 0 || InternalDescribePrepare();
      }
    }
    if (Result) {
      TVantorSQL::InternalPrepareOpen(SQL);
      VdbFire(FAfterPrepare, this);
    }
  } catch (...) {
    FreeSqlda(FFetchSqlda, false);
    InternalDropStatement(FCursorStmt);
    FCursorStmt = 0;
    throw;
  }
  if (!Result) {
    // The drop is not checked: the error recorded above is the one to report.
    FreeSqlda(FFetchSqlda, false);
    InternalDropStatement(FCursorStmt);
    FCursorStmt = 0;
    FResumable = false;
    FNoResultSet = false;
  }
  return Result;
}

bool TAsaSQL::InternalPrepareExecute(const std::string& SQL) {
  // Used when only the execute half is prepared; it gets its own number from the pool.
  InternalNeedLibrary();
  TAsaStatementPool* Pool = AsaSession()->StatementPool();
  FExecStmt = static_cast<int16_t>(Pool->Next());
  Dbpp(FProcs.dbpp_prepare, FProcs.dbpp_prepare_pb, nullptr, kProgram, &FExecStmt, SQL.c_str(), nullptr, 1u);
  if (!Check(FWantExceptions)) {
    FExecStmt = 0;
    return false;
  }
  Pool->Use(FExecStmt);
  TVantorSQL::InternalPrepareExecute(SQL);
  VdbFire(FAfterPrepare, this);
  return true;
}

// ---------------------------------------------------------------------------
// Unprepare

void TAsaSQL::InternalDropStatement(int16_t Number) {
  // The number goes back to the pool even when the library is gone; only the server-side drop
  // needs the library.
  if (TAsaSession* S = AsaSession()) S->StatementPool()->Drop(Number);
  if (FLibraryProcsInvalid) return;
  Dbpp(FProcs.dbpp_dropstmt, FProcs.dbpp_dropstmt_pb, nullptr, kProgram, &Number);
}

void TAsaSQL::InternalUnprepareOpen() {
  FDeclaredStmt = 0;
  FreeSqlda(FFetchSqlda, false);
  FreeSqlda(FBindSqlda, true);
  // When both halves share one number, for example 5 and 5, this drop clears FExecStmt, so the
  // execute unprepare drops nothing.
  if (FCursorPrepared && FCursorStmt != 0) {
    // A statement prepared for both halves is dropped only once.
    if (FExecStmt == FCursorStmt) FExecStmt = 0;
    FResumable = false;
    FNoResultSet = false;
    const int16_t Number = FCursorStmt;
    FCursorStmt = 0;
    InternalDropStatement(Number);
    TVantorSQL::InternalUnprepareOpen();
    // AfterUnprepare is not fired while the component is being destroyed.
    if (!BeingDestroyed()) VdbFire(FAfterUnprepare, this);
  } else {
    TVantorSQL::InternalUnprepareOpen();
  }
}

void TAsaSQL::InternalUnprepareExecute() {
  FreeSqlda(FExecInSqlda, true);
  FreeSqlda(FExecOutSqlda, true);
  if (FExecPrepared && FExecStmt != 0) {
    // Mirrors the cursor half: a shared number is cleared there, so it is not dropped twice.
    if (FCursorStmt == FExecStmt) FCursorStmt = 0;
    FResumable = false;
    FNoResultSet = false;
    const int16_t Number = FExecStmt;
    FExecStmt = 0;
    InternalDropStatement(Number);
    TVantorSQL::InternalUnprepareExecute();
    if (!BeingDestroyed()) VdbFire(FAfterUnprepare, this);
  } else {
    TVantorSQL::InternalUnprepareExecute();
  }
}

}  // namespace vdb

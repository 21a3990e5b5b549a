// TVantorCustomStoredProc: naming, describing and calling the procedure and
// taking its output values.
#include "core/VdbBasDS.StoredProc.h"

#include <cctype>
#include <exception>
#include <memory>

#include "core/VdbBasDS.ProcName.h"
#include "db/DB.Error.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"

namespace vdb {

namespace {

// The column type of a catalog domain number.
TVantorFieldTypes DomainType(int32_t Domain) {
  // Each listed domain number maps to one column type. Any other number gives vtUnknown, including
  // the 0 that CreateParamDesc passes when data_type is NULL.
  switch (Domain) {
    case 1: case 2: case 19: case 21: case 22: return vtInteger;
    case 3: case 4: case 5: case 27: return vtFloat;
    case 6: return vtDate;
    case 7: case 8: case 9: return vtString;
    case 10: return vtMemo;
    case 11: case 28: return vtBinary;
    case 12: return vtBlob;
    case 13: return vtDateTime;
    case 14: return vtTime;
    case 20: case 23: return vtInt64;
    case 24: return vtBoolean;
    default: return vtUnknown;
  }
}

// True while the component is being loaded or read from a stream. SetProcName then stores the name
// without any checks.
bool Loading(const vcl::TComponent* C) {
  return C->ComponentState().Contains(vcl::csLoading) || C->ComponentState().Contains(vcl::csReading);
}

}  // namespace

// ---------------------------------------------------------------------------
// The name

void TVantorCustomStoredProc::SetProcName(const std::string& Value) {
  // While loading, the name is stored as given, untrimmed. The dataset is neither checked for
  // being inactive nor unprepared.
  if (Loading(this)) {
    FStoredProcName = Value;
    return;
  }
  CheckInactive();
  // The comparison uses the untrimmed Value, so setting " p" over "p" trims back to "p" but still
  // unprepares and clears Params and the SQL lines.
  if (Value == FStoredProcName) return;
  FStoredProcName = vcl::Trim(Value);
  // A new name invalidates the prepared call, the described parameters and the built statement, so
  // all three are dropped.
  SetPrepared(false);
  FParams->Clear();
  FSQL->Clear();
}

void TVantorCustomStoredProc::SplitProcName(std::string& Owner, std::string& Name) const {
  if (!VdbSplitProcName(FStoredProcName, Owner, Name))
    vcl::DatabaseErrorFmt(VDB_ERR_DS_BAD_PROC_NAME, this, FStoredProcName);
}

std::string TVantorCustomStoredProc::CallProcName() const {
  std::string Owner, Name;
  SplitProcName(Owner, Name);
  // With no owner, only the name is quoted. With owner o and name p, the result is quoted o, ".",
  // quoted p. The conversion check runs on this whole quoted text.
  std::string Result =
      Owner.empty() ? VdbQuoteIdentifier(Name) : VdbQuoteIdentifier(Owner) + "." + VdbQuoteIdentifier(Name);
  if (!KeptByConversion(Result)) vcl::DatabaseErrorFmt(VDB_ERR_DS_BAD_PROC_NAME, this, FStoredProcName);
  return Result;
}

std::string TVantorCustomStoredProc::CallName(const TVantorParam* Param) const {
  std::string Name = Param->Alias();
  // Alias "@x" is called "x". The error message reports the alias as set, or the parameter's Name
  // when the alias is empty.
  if (!Name.empty() && Name[0] == '@') Name.erase(0, 1);
  if (!VdbIsIdentifier(Name) || !KeptByConversion(Name))
    vcl::DatabaseErrorFmt(VDB_ERR_DS_BAD_PARAM_NAME, this, Param->Alias().empty() ? Param->Name() : Param->Alias());
  return Name;
}

bool TVantorCustomStoredProc::KeptByConversion(const std::string& Text) const {
  // The statement sends its text in the OEM code page when the session asks
  // for it, and that conversion turns some characters into quotes, "-",
  // "," or "?" (typographic quotes and dashes become plain ones).
  const TVantorSession* S = Session();
  if (S == nullptr || !S->OEMConvert() || Text.empty()) return true;
  // Converted has the length of Text because the loop below pairs characters by position.
  std::string Converted(Text.size(), '\0');
  S->TranslateChar(Text.data(), Converted.data(), static_cast<int32_t>(Text.size()), true);
  for (size_t I = 0; I < Text.size(); ++I) {
    const auto From = static_cast<unsigned char>(Text[I]);
    const auto To = static_cast<unsigned char>(Converted[I]);
    // Text is rejected only when a byte above 127 becomes an ASCII character other than a letter,
    // digit or "_". Plain ASCII, and bytes that stay above 127, pass.
    if (From >= 0x80 && To < 0x80 && !std::isalnum(To) && To != '_') return false;
  }
  return true;
}

void TVantorCustomStoredProc::PSSetCommandText(const std::string& CommandText) {
  // An empty command text leaves the procedure name as it is.
  if (!CommandText.empty()) SetProcName(CommandText);
}

// ---------------------------------------------------------------------------
// Preparing

void TVantorCustomStoredProc::CreateCursor(bool GenHandle) {
  // An empty name raises VDB_ERR_DS_NO_PROC_NAME before anything is prepared.
  if (FStoredProcName.empty()) vcl::DatabaseError(VDB_ERR_DS_NO_PROC_NAME, this);
  SetPrepared(true);
  GetCursor(GenHandle);
}

void TVantorCustomStoredProc::CreateParamDesc() {
  if (FStoredProcName.empty()) {
    // Nothing to describe; preparing finds no statement.
    SetServerParams();
    return;
  }
  std::string Owner, Name;
  SplitProcName(Owner, Name);
  std::string Text;
  // The descendant fills Text with the catalog query for this owner.
  QuerySPParamList(Owner, Text);
  // The owner is bound like the name: neither is ever part of the text.
  TVantorValues Values{vcl::Variant(Name)};
  // The name is bound first and the owner after it, matching :proc_name then :owner_name in the
  // query's contract.
  if (!Owner.empty()) Values.emplace_back(Owner);
  // Rows collect in a local list, so Params changes only once the whole catalog read has finished.
  TVantorParams List(this);
  {
    std::unique_ptr<TVantorSQL> Query = CreateVantorSQL();
    Query->SetSession(Session());
    // OpenRead stands on the first row: every row is a parameter to look at.
    for (bool Row = Query->OpenRead(Text, Values); Row; Row = Query->Next()) {
      const vcl::Variant Kind = Query->GetFieldValue(vcl::Variant("parm_type"));
      const int32_t Direction = vcl::VarIsNull(Kind) ? 0 : Kind.AsInteger();
      // A NULL parm_type counts as 0. Any value outside vptInput..vptResult marks a row that is
      // not a parameter, and the row is skipped.
      if (Direction < vptInput || Direction > vptResult) continue;
      const vcl::Variant Domain = Query->GetFieldValue(vcl::Variant("data_type"));
      // Trailing blanks are cut from the catalog name, and the alias starts out equal to it.
      auto* P = new TVantorParam(&List, vcl::TrimRight(vcl::VarToStr(Query->GetFieldValue(vcl::Variant("parm_name")))));
      P->SetAlias(P->Name());
      P->SetDataType(DomainType(vcl::VarIsNull(Domain) ? 0 : Domain.AsInteger()));
      P->SetParamType(static_cast<TVantorParamType>(Direction));
    }
    Query->Close();
  }
  FParams->Assign(&List);
  SetServerParams();
}

void TVantorCustomStoredProc::SetServerParams() {
  // Every name is checked before anything changes.
  const std::string Procedure = FStoredProcName.empty() ? std::string() : CallProcName();
  std::string ResultName;
  std::string Args;
  for (int32_t I = 0; I < FParams->Count(); ++I) {
    const TVantorParam* P = FParams->GetParam(static_cast<uint16_t>(I));
    // Parameters of unknown type are left out of the call; PrepareSQL rejects them.
    if (P->ParamType() == vptUnknown) continue;
    const std::string Name = CallName(P);
    if (P->ParamType() == vptResult) {
      // Example: a (input), b (output) and r (result) give ResultName ":r" and Args ":a,:b". If
      // two parameters are results, the later name is kept here.
      ResultName = ":" + Name;
    } else {
      if (!Args.empty()) Args += ",";
      Args += ":" + Name;
    }
  }
  FText.clear();
  FSQL->Clear();
  // With no procedure name the SQL lines stay empty, so preparing finds no statement.
  if (!Procedure.empty()) BuildSPCallStatement(ResultName, Args);
}

void TVantorCustomStoredProc::QueryChanged(vcl::TObject* /*Sender*/) {
  // The call is built from Params, never the other way round.
  FText = FSQL->Text();
}

void TVantorCustomStoredProc::PrepareSQL(const std::string& Text) {
  int32_t Results = 0;
  for (int32_t I = 0; I < FParams->Count(); ++I) {
    const TVantorParam* P = FParams->GetParam(static_cast<uint16_t>(I));
    if (P->ParamType() == vptUnknown) vcl::DatabaseErrorFmt(VDB_ERR_DS_NO_PARAM_TYPE, this, P->Alias());
    if (P->ParamType() == vptResult) ++Results;
  }
  // Each parameter needs a type, and at most one may be the result.
  if (Results > 1) vcl::DatabaseError(VDB_ERR_DS_TOO_MANY_RESULTS, this);
  TVantorDataset::PrepareSQL(Text);
}

void TVantorCustomStoredProc::SetParamsList(TVantorParams* Value) {
  CheckInactive();
  // When not prepared, the list is only copied; it goes into the call at the next prepare.
  if (!FPrepared) {
    FParams->Assign(Value);
    return;
  }
  // The call is rebuilt from the new list.
  UnPrepare();
  FParams->Assign(Value);
  Prepare();
}

void TVantorCustomStoredProc::CopyParams(TVantorParams* Value) {
  // An existing or prepared list is copied as it stands, without reading the catalog.
  if (FPrepared || FParams->Count() > 0) {
    Value->Assign(FParams.get());
    return;
  }
  // FDescribeOnly is true only during this temporary prepare and unprepare, and it is reset even
  // when either one raises.
  FDescribeOnly = true;
  std::exception_ptr Failure;
  try {
    Prepare();
    Value->Assign(FParams.get());
  } catch (...) {
    Failure = std::current_exception();
  }
  // UnPrepare runs even after a failed Prepare. The first exception raised by either is rethrown
  // once the flag is reset.
  try {
    UnPrepare();
  } catch (...) {
    if (!Failure) Failure = std::current_exception();
  }
  FDescribeOnly = false;
  if (Failure) std::rethrow_exception(Failure);
}

// ---------------------------------------------------------------------------
// Running

void TVantorCustomStoredProc::ExecProc() {
  CheckInactive();
  // Flag 3 is set only while CreateCursor runs and is cleared on success and on exception alike.
  SetDBFlag(3, true);
  try {
    CreateCursor(false);
  } catch (...) {
    SetDBFlag(3, false);
    throw;
  }
  SetDBFlag(3, false);
}

void TVantorCustomStoredProc::GetCursor(bool GenHandle) {
  TVantorDataset::GetCursor(GenHandle);
  // Each time a cursor is obtained, the output values are copied into Params right away.
  GetResults();
}

void TVantorCustomStoredProc::GetResults() {
  TVantorVariableDefs* Outputs = FStatement->OutVars();
  for (int32_t I = 0; I < FParams->Count(); ++I) {
    TVantorParam* P = FParams->GetParam(static_cast<uint16_t>(I));
    const TVantorParamType Type = P->ParamType();
    // Input parameters keep the values the program set.
    if (Type != vptInputOutput && Type != vptOutput && Type != vptResult) continue;
    vcl::Variant Value;
    if (Type == vptResult) {
      // The server names a call's value after the procedure, whatever the
      // program called it; it is always the first output.
      if (Outputs->Count() == 0) continue;
      Value = FStatement->GetOutVar(vcl::Variant(0));
    } else {
      std::string Name = P->Alias();
      if (!Name.empty() && Name[0] == '@') Name.erase(0, 1);
      // Outputs are looked up by the alias without "@", the name CallName gives them in the call.
      // A missing output leaves the parameter unchanged.
      if (Outputs->FieldByName(Name) == nullptr) continue;
      Value = FStatement->GetOutVar(vcl::Variant(Name));
    }
    if (vcl::VarIsNull(Value)) {
      // NULL keeps the described type.
      P->Clear();
    } else if ((P->DataType() == vtBinary || P->DataType() == vtBlob) && vcl::VarIsArray(Value)) {
      const auto Bytes = vcl::VarArrayBytes(static_cast<const vcl::Variant&>(Value));
      P->SetBlobData(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    } else {
      P->SetAsVariant(Value);
    }
  }
}

}  // namespace vdb

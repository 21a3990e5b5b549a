// TAsaCustomStoredProc: the catalog queries and the call statement.
#include "asa/VdbAsaDS.CustomStoredProc.h"

#include "asa/VdbAsaDS.Formats.h"
#include "rtl/SysUtils.h"

namespace vdb {

// The statement is created here, so CreateVantorSQL resolves to this class's override.
TAsaCustomStoredProc::TAsaCustomStoredProc(vcl::TComponent* AOwner) : TVantorCustomStoredProc(AOwner) {
  CreateStatement();
}

TAsaCustomStoredProc::~TAsaCustomStoredProc() { Shutdown(); }

std::unique_ptr<TVantorSQL> TAsaCustomStoredProc::CreateVantorSQL() { return AsaCreateDatasetSQL(); }

void TAsaCustomStoredProc::RecBufToField(const TVantorFieldDef* FieldDef, const uint8_t* Source, void* Dest) {
  AsaRecBufToField(FieldDef, Source, Dest);
}

void TAsaCustomStoredProc::FieldToRecBuf(const TVantorFieldDef* FieldDef, uint8_t* Dest, const void* Source) {
  AsaFieldToRecBuf(FieldDef, Dest, Source);
}

bool TAsaCustomStoredProc::IsSequenced() {
  return TVantorCustomStoredProc::IsSequenced() && AsaSessionCountsRows(Session());
}

bool TAsaCustomStoredProc::RowNumbersExact() { return AsaSessionCountsRows(Session()); }

void TAsaCustomStoredProc::QuerySPParamList(const std::string& Owner, std::string& Text) {
  // Parameter modes become codes: in only 1, in and out 2, out only 3, out with parm_type 4 gives
  // 4, anything else 0; ordering by parm_id keeps the declared order.
  Text =
      "select parm_name, (if (parm_mode_in='Y' and parm_mode_out='N' and parm_type=0) then 1 else "
      "(if (parm_mode_in='Y' and parm_mode_out='Y' and parm_type=0) then 2 else "
      "(if (parm_mode_in='N' and parm_mode_out='Y' and parm_type=0) then 3 else "
      "(if (parm_mode_in='N' and parm_mode_out='Y' and parm_type=4) then 4 else 0 endif) endif) endif) endif) "
      "as parm_type, domain_id as data_type from sys.sysprocedure pr, sys.sysprocparm pp, sys.sysuserperms up "
      "where pr.proc_id=pp.proc_id and creator=user_id and proc_name=:proc_name ";
  // Without an owner every procedure of that name is listed, whoever created it.
  if (!Owner.empty()) Text += "and user_name=:owner_name ";
  Text += "order by pp.proc_id, parm_id";
}

void TAsaCustomStoredProc::BuildSPCallStatement(const std::string& ResultName, const std::string& Args) {
  const std::string Procedure = CallProcName();
  // E.g. ResultName "r", procedure P and Args ":a" give "r = call P(:a)"; an empty ResultName
  // gives "call P(:a)".
  FSQL->Add(ResultName.empty() ? vcl::Format("call %s(%s)", {Procedure, Args})
                               : vcl::Format("%s = call %s(%s)", {ResultName, Procedure, Args}));
}

bool TAsaCustomStoredProc::SPNeedsLateDescribe() {
  std::string Owner, Name;
  SplitProcName(Owner, Name);
  std::string Text =
      "select proc_defn from sys.sysprocedure, sys.sysuserperms where creator=user_id and proc_name=:proc_name";
  // The values bind in order: the name first, then the owner when one is given.
  TVantorValues Values{vcl::Variant(Name)};
  if (!Owner.empty()) {
    Text += " and user_name=:owner_name ";
    Values.emplace_back(Owner);
  }
  std::unique_ptr<TVantorSQL> Query = CreateVantorSQL();
  Query->SetSession(Session());
  // If OpenRead fails, the procedure is treated as needing no late describe.
  if (!Query->OpenRead(Text, Values)) return false;
  const std::string Definition = vcl::VarToStr(Query->GetFieldValue(vcl::Variant("proc_defn")));
  Query->Close();
  // A plain, case-sensitive substring search of the definition text: "out" anywhere before
  // "result(" counts.
  const size_t Out = Definition.find("out");
  const size_t Result = Definition.find("result(");
  return Out != std::string::npos && Result != std::string::npos && Out < Result;
}

void TAsaCustomStoredProc::GetCursor(bool GenHandle) {
  // Such a call is described when it runs, not when it is prepared.
  if (GenHandle && SPNeedsLateDescribe()) AsaSQL()->SetResumable(true);
  // With GenHandle false the catalog query is skipped and the base class gets the cursor
  // unchanged.
  TVantorCustomStoredProc::GetCursor(GenHandle);
}

}  // namespace vdb

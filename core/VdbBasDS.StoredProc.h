// TVantorCustomStoredProc: the stored-procedure dataset. It describes the
// procedure's parameters from the server's catalog, builds the call
// statement from them, opens the call (stepping through further result sets
// with Resume) or executes it, and copies output, input/output and result
// values back into Params. The database-specific descendant supplies the
// catalog query and the form of the call.
#pragma once

#include <string>

#include "core/VdbBasDS.Dataset.h"

namespace vdb {

class TVantorCustomStoredProc : public TVantorDataset {
 public:
  using TVantorDataset::TVantorDataset;
  std::string ClassName() const override { return "TVantorCustomStoredProc"; }

  // "[owner.]name". Any text is stored; it is checked when the procedure is
  // prepared, so that reading a form never fails on it.
  const std::string& StoredProcName() const { return FStoredProcName; }
  void SetStoredProcName(const std::string& Value) { SetProcName(Value); }

  // Runs the procedure without opening a result set; the statement is
  // unprepared afterwards unless it was prepared explicitly.
  void ExecProc();
  // Fills Value with the procedure's parameter list, describing it from the
  // catalog when Params is empty and the procedure is not prepared.
  void CopyParams(TVantorParams* Value);
  // Copies the output, input/output and result values of the last
  // execution into Params.
  void GetResults();

  void PSExecute() override { ExecProc(); }
  void PSSetCommandText(const std::string& CommandText) override;

 protected:
  void SetProcName(const std::string& Value);

  // --- Overrides of the engine's virtual operations
  void PrepareSQL(const std::string& Text) override;
  void CreateCursor(bool GenHandle) override;
  void CreateParamDesc() override;
  void SetServerParams() override;
  void GetCursor(bool GenHandle) override;
  void QueryChanged(vcl::TObject* Sender) override;
  void SetParamsList(TVantorParams* Value) override;

  // --- Supplied by the database-specific procedure, in this order
  // The catalog query listing the parameters of one procedure in
  // declaration order: parameter :proc_name (the name without owner) and,
  // when Owner is not empty, :owner_name after it; result columns
  // parm_name, parm_type (0 not a parameter, else the TVantorParamType
  // ordinal) and data_type (the catalog's domain number).
  virtual void QuerySPParamList(const std::string& Owner, std::string& Text) = 0;
  // Puts the call statement into the SQL lines: ResultName is ":" and the
  // result parameter's name, or empty; Args the other parameters, each ":"
  // and its name, separated by ",". The procedure is written as
  // CallProcName gives it.
  virtual void BuildSPCallStatement(const std::string& ResultName, const std::string& Args) = 0;

  // The owner and the name of StoredProcName without quotes; raises the
  // database error VDB_ERR_DS_BAD_PROC_NAME for a name that is not
  // "[owner.]name" of identifiers.
  void SplitProcName(std::string& Owner, std::string& Name) const;
  // StoredProcName as a statement writes it (each part quoted where it
  // needs it); raises as SplitProcName, and also for a name that the
  // session's OEM conversion would change into other SQL.
  std::string CallProcName() const;

  std::string FStoredProcName;

 private:
  // The name a parameter is called by: its alias without a leading "@";
  // raises VDB_ERR_DS_BAD_PARAM_NAME when that is no identifier.
  std::string CallName(const TVantorParam* Param) const;
  // Whether Text reaches the server as written: no character above 127
  // becomes punctuation when the session converts the statement to the OEM
  // code page.
  bool KeptByConversion(const std::string& Text) const;
};

}  // namespace vdb

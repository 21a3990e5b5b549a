// TAsaCustomStoredProc: the stored-procedure dataset over a SQL Anywhere
// statement. It supplies the catalog query for a procedure's parameters,
// the form of the call and the late description of procedures that return
// both output parameters and a result set.
#pragma once

#include <memory>
#include <string>

#include "asa/VdbAsa.SQL.h"
#include "core/VdbBasDS.StoredProc.h"

namespace vdb {

class TAsaCustomStoredProc : public TVantorCustomStoredProc {
 public:
  explicit TAsaCustomStoredProc(vcl::TComponent* AOwner);
  ~TAsaCustomStoredProc() override;
  std::string ClassName() const override { return "TAsaCustomStoredProc"; }

  // Exact row counts come only from a session that asks the server for them.
  bool IsSequenced() override;
  // Whether the procedure's definition declares an output parameter before
  // its result set ("out" ahead of "result(").
  bool SPNeedsLateDescribe();

 protected:
  std::unique_ptr<TVantorSQL> CreateVantorSQL() override;
  void RecBufToField(const TVantorFieldDef* FieldDef, const uint8_t* Source, void* Dest) override;
  void FieldToRecBuf(const TVantorFieldDef* FieldDef, uint8_t* Dest, const void* Source) override;
  void GetCursor(bool GenHandle) override;
  bool RowNumbersExact() override;
  void QuerySPParamList(const std::string& Owner, std::string& Text) override;
  void BuildSPCallStatement(const std::string& ResultName, const std::string& Args) override;

 private:
  TAsaSQL* AsaSQL() const { return static_cast<TAsaSQL*>(FStatement.get()); }
};

}  // namespace vdb

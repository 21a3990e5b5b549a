// TAsaCustomDataset: the query dataset over a SQL Anywhere statement. It
// converts between the statement's row format and the framework's field
// buffers and carries the statement's cursor type.
#pragma once

#include <memory>
#include <string>

#include "asa/VdbAsa.SQL.h"
#include "asa/VdbAsa.Types.h"
#include "core/VdbBasDS.CustomDataset.h"

namespace vdb {

class TAsaCustomDataset : public TVantorCustomDataset {
 public:
  explicit TAsaCustomDataset(vcl::TComponent* AOwner);
  ~TAsaCustomDataset() override;
  std::string ClassName() const override { return "TAsaCustomDataset"; }

  TAsaCursorType CursorType() const { return AsaSQL()->CursorType(); }
  // Changing it needs a closed dataset; the same value again is no change.
  void SetCursorType(TAsaCursorType Value);

  // Exact row counts come only from a session that asks the server for them.
  bool IsSequenced() override;
  // Runs ASQL with AParams on this dataset's session through a dataset of
  // its own; with ResultSet it hands out that dataset open. Answers the
  // rows affected.
  int32_t PSExecuteStatement(const std::string& ASQL, vcl::TParams* AParams,
                             std::unique_ptr<vcl::TDataSet>* ResultSet = nullptr) override;

 protected:
  std::unique_ptr<TVantorSQL> CreateVantorSQL() override;
  void RecBufToField(const TVantorFieldDef* FieldDef, const uint8_t* Source, void* Dest) override;
  void FieldToRecBuf(const TVantorFieldDef* FieldDef, uint8_t* Dest, const void* Source) override;
  void QueryUniqueFields(std::string& Text) override;
  bool QueryOwnerUniqueFields(const std::string& Owner, std::string& Text) override;
  bool RowNumbersExact() override;

 private:
  TAsaSQL* AsaSQL() const { return static_cast<TAsaSQL*>(FStatement.get()); }
  bool SessionCountsRows() const;
};

}  // namespace vdb

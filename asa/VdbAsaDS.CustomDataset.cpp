// TAsaCustomDataset: the statement, the buffer formats of its columns and
// the provider's statements.
#include "asa/VdbAsaDS.CustomDataset.h"

#include "asa/VdbAsaDS.Formats.h"

namespace vdb {

// The statement is created in this constructor's body, where CreateVantorSQL resolves to this
// class's override.
TAsaCustomDataset::TAsaCustomDataset(vcl::TComponent* AOwner) : TVantorCustomDataset(AOwner) { CreateStatement(); }

TAsaCustomDataset::~TAsaCustomDataset() { Shutdown(); }

std::unique_ptr<TVantorSQL> TAsaCustomDataset::CreateVantorSQL() { return AsaCreateDatasetSQL(); }

// Testing equality first lets an open dataset be given its current cursor type without
// CheckInactive being reached.
void TAsaCustomDataset::SetCursorType(TAsaCursorType Value) {
  if (Value == CursorType()) return;
  CheckInactive();
  AsaSQL()->SetCursorType(Value);
}

bool TAsaCustomDataset::SessionCountsRows() const { return AsaSessionCountsRows(Session()); }

// Both the base class's condition and the session's row counting must hold.
bool TAsaCustomDataset::IsSequenced() { return TVantorCustomDataset::IsSequenced() && SessionCountsRows(); }

bool TAsaCustomDataset::RowNumbersExact() { return SessionCountsRows(); }

void TAsaCustomDataset::QueryUniqueFields(std::string& Text) {
  // Returns only primary-key columns (pkey='Y'); the caller binds :table_name.
  Text =
      "select column_name from sys.syscolumn, sys.systable where (sys.systable.table_id=sys.syscolumn.table_id) "
      "and (sys.systable.table_name=:table_name) and (pkey='Y')";
}

bool TAsaCustomDataset::QueryOwnerUniqueFields(const std::string& /*Owner*/, std::string& Text) {
  // The owner is bound like the table name, never spliced into the text;
  // user names compare without regard to case, as identifiers do.
  Text =
      "select column_name from sys.syscolumn, sys.systable, sys.sysuserperms "
      "where (sys.systable.table_id=sys.syscolumn.table_id) and (sys.systable.table_name=:table_name) "
      "and (sys.systable.creator=sys.sysuserperms.user_id) "
      "and (upper(sys.sysuserperms.user_name)=upper(:owner_name)) "
      "and (pkey='Y')";
  return true;
}

// ---------------------------------------------------------------------------
// Buffer formats

void TAsaCustomDataset::RecBufToField(const TVantorFieldDef* FieldDef, const uint8_t* Source, void* Dest) {
  AsaRecBufToField(FieldDef, Source, Dest);
}

void TAsaCustomDataset::FieldToRecBuf(const TVantorFieldDef* FieldDef, uint8_t* Dest, const void* Source) {
  AsaFieldToRecBuf(FieldDef, Dest, Source);
}

// ---------------------------------------------------------------------------
// Provider statements

int32_t TAsaCustomDataset::PSExecuteStatement(const std::string& ASQL, vcl::TParams* AParams,
                                              std::unique_ptr<vcl::TDataSet>* ResultSet) {
  // SetDBFlag answers the previous state, and the flag is cleared again only if this call set it,
  // on success and on exceptions alike, so an enclosing caller's flag survives.
  const bool Was = SetDBFlag(4, true);
  int32_t Rows = 0;
  try {
    // The query has no owner; unless it is moved into ResultSet, its unique_ptr destroys it when
    // the try block ends.
    auto Query = std::make_unique<TAsaCustomDataset>(nullptr);
    Query->SetSession(Session());
    Query->SQL()->SetText(ASQL);
    if (AParams != nullptr) Query->Params()->AssignProviderParams(AParams);
    if (ResultSet != nullptr) {
      Query->Open();
      // The count is taken before ownership passes to the caller.
      Rows = Query->RowsAffected();
      *ResultSet = std::move(Query);
    } else {
      Query->ExecSQL();
      Rows = Query->RowsAffected();
    }
  } catch (...) {
    if (!Was) SetDBFlag(4, false);
    throw;
  }
  if (!Was) SetDBFlag(4, false);
  return Rows;
}

}  // namespace vdb

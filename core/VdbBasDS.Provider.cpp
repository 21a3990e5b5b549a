// TVantorDataset as the dataset of a data provider: transactions,
// parameters, resetting the cursor and update handling.
#include "core/VdbBasDS.Dataset.h"

namespace vdb {

namespace {

// The reverse of the mapping used when assigning from the framework; any other value maps to
// ptUnknown.
vcl::TParamType ToFrameworkType(TVantorParamType Type) {
  switch (Type) {
    case vptInput: return vcl::ptInput;
    case vptInputOutput: return vcl::ptInputOutput;
    case vptOutput: return vcl::ptOutput;
    case vptResult: return vcl::ptResult;
    default: return vcl::ptUnknown;
  }
}

}  // namespace

void TVantorDataset::PSStartTransaction() {
  // Set before starting and cleared again if the start throws, so a failed start leaves the flag
  // off.
  SetDBFlag(4, true);
  try {
    if (TVantorSession* S = Session()) S->StartTransaction();
  } catch (...) {
    SetDBFlag(4, false);
    throw;
  }
}

// The flag is cleared both when commit or rollback succeeds and when it throws.
void TVantorDataset::PSEndTransaction(bool Commit) {
  try {
    if (TVantorSession* S = Session()) {
      if (Commit)
        S->Commit();
      else
        S->Rollback();
    }
  } catch (...) {
    SetDBFlag(4, false);
    throw;
  }
  SetDBFlag(4, false);
}

// No session counts as no transaction.
bool TVantorDataset::PSInTransaction() { return Session() != nullptr && Session()->InTransaction(); }

vcl::TParams* TVantorDataset::PSGetParams() {
  // Rebuilt on each call; the returned list belongs to the dataset and is replaced on the next
  // call.
  FProviderParams->Clear();
  for (int32_t I = 0; I < FParams->Count(); ++I) {
    // Through GetParam, so each occurrence of a repeated name reports its first parameter's value.
    const TVantorParam* Param = FParams->GetParam(static_cast<uint16_t>(I));
    FProviderParams->CreateParam(vcl::ftUnknown, Param->Name(), ToFrameworkType(Param->ParamType()))
        ->SetValue(Param->AsVariant());
  }
  return FProviderParams.get();
}

void TVantorDataset::PSSetParams(vcl::TParams* AParams) {
  // A null or empty set keeps the current values; either way the dataset closes, so its next open
  // uses them.
  if (AParams != nullptr && AParams->Count() > 0) FParams->AssignProviderParams(AParams);
  Close();
}

void TVantorDataset::PSReset() {
  vcl::TDataSet::PSReset();
  if (!IsCursorOpen() || StillInProc()) return;
  RefreshCursor(nullptr, nullptr, 0);
  // The statement stands on the active record's row now, which need not be
  // the row the framework last read.
  CursorPosChanged();
}

std::unique_ptr<vcl::EUpdateError> TVantorDataset::PSGetUpdateException(std::exception_ptr E,
                                                                        const vcl::EUpdateError* Prev) {
  if (E) {
    try {
      // Rethrown only to test its type: a dataset error keeps its own code and the previous
      // error's code as the second one.
      std::rethrow_exception(E);
    } catch (const EVantorDatasetError& Error) {
      return std::make_unique<vcl::EUpdateError>(Error.Message(), std::string(), Error.ErrorCode(),
                                                 Prev != nullptr ? Prev->ErrorCode() : 0, E);
    } catch (...) {
    }
  }
  return vcl::TDataSet::PSGetUpdateException(E, Prev);
}

bool TVantorDataset::PSUpdateRecord(vcl::TUpdateKind UpdateKind, vcl::TDataSet* Delta) {
  if (!OnUpdateRecord) return false;
  // Starting at uaFail means a handler that sets no action counts as not applied.
  vcl::TUpdateAction Action = vcl::uaFail;
  OnUpdateRecord(Delta, UpdateKind, Action);
  return Action == vcl::uaApplied;
}

}  // namespace vdb
